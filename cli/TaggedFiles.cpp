#include "cli/TaggedFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

std::vector<TaggedFile> TaggedFiles(const std::vector<std::string>& operands, bool recursive) {
    std::vector<TaggedFile> files;
    for (const std::string& operand : operands) {
        std::error_code error;
        if (!fs::is_directory(operand, error)) {
            files.push_back({operand});
            continue;
        }
        if (!recursive) {
            files.push_back({operand, false, true});
            continue;
        }
        std::vector<std::string> found;
        for (fs::recursive_directory_iterator
                 it(operand, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            std::error_code ignored;
            if (it->is_regular_file(ignored)) found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());
        for (std::string& path : found) files.push_back({std::move(path), true});
    }
    return files;
}

bool AudioName(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* audio : {".mp3", ".flac", ".ogg", ".oga", ".opus", ".wav", ".aif", ".aiff",
                              ".m4a", ".mp4", ".alac"})
        if (extension == audio) return true;
    return false;
}
