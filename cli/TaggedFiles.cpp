/*
 * Expands operands into a list of files in which one reached by several paths stands once. A first
 * pass gathers the candidates in the order of the operands, a folder giving way to its sorted
 * contents when recursive. A second pass drops repeats by device and inode number, so that hard
 * and symbolic links count as the file they lead to.
 */
#include "cli/TaggedFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "platform/ReplacementFile.h"

namespace fs = std::filesystem;

namespace {

bool TemporaryName(const std::string& path) {
    return ReplacementFile::IsTemporaryName(fs::path(path).filename().string());
}

bool SymbolicLink(const std::string& path) {
    std::error_code ignored;
    return fs::is_symlink(path, ignored);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // Follows links, so a symbolic link to a regular file is taken as well.
        if (it->is_regular_file(ignored) && !TemporaryName(it->path().string()))
            found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<TaggedFile> TaggedFiles(const std::vector<std::string>& operands, bool recursive) {
    std::vector<TaggedFile> named;
    for (const std::string& operand : operands) {
        std::error_code error;
        // Also true for a path that does not exist, which thus stays in the list as a file.
        if (!fs::is_directory(operand, error))
            named.push_back({operand, false, false, TemporaryName(operand)});
        else if (!recursive)
            named.push_back({operand, false, true});
        else
            for (std::string& path : FilesBelow(operand)) named.push_back({std::move(path), true});
    }
    std::vector<TaggedFile> files;
    std::map<std::pair<dev_t, ino_t>, std::size_t> seen;  // where in `files`
    for (TaggedFile& file : named) {
        struct stat status {};
        if (stat(file.path.c_str(), &status) != 0) {  // for its error to be said
            files.push_back(std::move(file));
            continue;
        }
        const auto [at, first] = seen.try_emplace({status.st_dev, status.st_ino}, files.size());
        // The earlier entry keeps its place: for a link followed by its target, the target takes
        // over the link's index.
        if (first)
            files.push_back(std::move(file));
        else if (SymbolicLink(files[at->second].path) && !SymbolicLink(file.path))
            files[at->second] = std::move(file);  // the line names the file, not a link to it
    }
    return files;
}
