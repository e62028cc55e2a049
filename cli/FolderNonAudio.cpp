/*
 * Decides from a file's name and content whether a folder walk skips it, cheapest test first. A
 * video ending settles it without opening the file; then the first eight bytes tell AppleDouble
 * files and, with HasMovingPicture, films in an MP4 or QuickTime container. What remains is kept
 * if its name says audio, and otherwise has to be readable by ReadSongLength.
 */
#include "cli/FolderNonAudio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "cli/MovingPicture.h"
#include "platform/Exceptions.h"
#include "soundfile/SongLength.h"

namespace {

// Lower case, dot included, so that "Song.MP3" gives ".mp3"; a name without an ending gives an
// empty string, which matches no list here.
std::string Ending(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool EndsIn(const std::string& path, std::initializer_list<const char*> endings) {
    const std::string ending = Ending(path);
    return std::any_of(endings.begin(), endings.end(), [&](const char* e) { return ending == e; });
}

bool AudioName(const std::string& path) {
    return EndsIn(path, {".mp3", ".flac", ".ogg", ".oga", ".opus", ".wav", ".aif", ".aiff", ".m4a",
                         ".mp4", ".alac"});
}

// Endings that name nothing but videos; an MP4's (and a 3GP's) may be a song's.
bool VideoName(const std::string& path) {
    return EndsIn(path, {".mkv", ".webm", ".avi", ".mov", ".m4v", ".mpg", ".mpeg", ".ogv", ".wmv",
                         ".flv", ".ts", ".m2ts", ".mts", ".vob"});
}

class OpenFile {
public:
    // O_NONBLOCK keeps the opening of a named pipe from waiting for a writer. A failed open leaves
    // -1, which the caller must check.
    explicit OpenFile(const std::string& path)
        : descriptor_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~OpenFile() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int descriptor() const { return descriptor_; }

private:
    const int descriptor_;
};

// AppleDouble (00 05 16 07) or AppleSingle (00 05 16 00): a resource fork and Finder data.
bool AppleDouble(const unsigned char* start) {
    return start[0] == 0 && start[1] == 5 && start[2] == 0x16 && (start[3] == 7 || start[3] == 0);
}

// ISO base media: a file type box first, or, in QuickTime's older files, one of these.
bool IsoMedia(const unsigned char* start) {
    // The type stands in bytes 4 to 7, behind the box's four-byte length, so the caller must have
    // read eight bytes.
    for (const char* type : {"ftyp", "moov", "mdat", "wide", "free", "skip"})
        if (std::memcmp(start + 4, type, 4) == 0) return true;
    return false;
}

}  // namespace

bool PassedOverInFolders(const std::string& path) {
    if (VideoName(path)) return true;
    {
        const OpenFile file(path);
        unsigned char start[8];
        // A file that cannot be opened or is shorter than eight bytes is not skipped here; its
        // name decides next. The test for a moving picture runs only on ISO media.
        if (file.descriptor() >= 0 && pread(file.descriptor(), start, sizeof start, 0) == 8 &&
            (AppleDouble(start) || (IsoMedia(start) && HasMovingPicture(file.descriptor()))))
            return true;
    }
    // Returned before the reading test, so that a damaged song stays in the list and its error is
    // reported.
    if (AudioName(path)) return false;
    try {
        ReadSongLength(path);
        return false;
    } catch (const Exception&) {
        return true;
    }
}
