#include "platform/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/LiveTemporaries.h"
#include "platform/Messages.h"

namespace {

// What follows the target's name in its temporary's: ".NAME.tempolot-XXXXXX".
constexpr const char kMark[] = ".tempolot-";
constexpr std::size_t kUniqueBytes = 6;
constexpr int kMostLinks = 40;  // as the kernel follows them
constexpr const char kSecurityNames[] = "security.";

// With its slash, so that a name can follow; "./" for a name without a folder.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Why a file cannot be made in the target's folder, as the system said it.
[[noreturn]] void RaiseTargetError(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            throw TargetError(kTargetFolderMissing);
        case EACCES:
        case EPERM:
        case EROFS:
            throw TargetError(kTargetFolderNotWritable);
        case EISDIR:
            throw TargetError(kTargetIsFolder);
        default:
            throw TargetError::Failed(code);
    }
}

// The file that a chain of symbolic links at path names; path itself where it is none. A link
// that names nothing names the file to be made.
std::string LinkedFile(std::string path) {
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> named(static_cast<std::size_t>(info.st_size) + 2);
        const ssize_t length = ::readlink(path.c_str(), named.data(), named.size());
        if (length < 0 || static_cast<std::size_t>(length) >= named.size()) RaiseTargetError(errno);
        const std::string link(named.data(), static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    RaiseTargetError(ELOOP);
}

int NameMaxOf(const std::string& folder) {
    const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<int>(most) : 255;
}

// ".NAME.tempolot-", NAME cut (never inside a UTF-8 character) so that the whole fits.
std::string TemporaryPrefix(const std::string& name, int nameMax) {
    const std::size_t room =
        static_cast<std::size_t>(nameMax) - 1 - (sizeof kMark - 1) - kUniqueBytes;
    std::size_t kept = std::min(name.size(), room);
    while (kept > 0 && kept < name.size() && (name[kept] & 0xC0) == 0x80) --kept;
    std::string prefix(1, '.');
    prefix.append(name, 0, kept);
    return prefix.append(kMark);
}

// A temporary of this prefix that no live replacement holds locked was left by a run that was
// killed: it goes.
void RemoveLeftTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* const listing = ::opendir(folder.c_str());
    if (!listing) return;
    const int folderDescriptor = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kUniqueBytes || name.compare(0, prefix.size(), prefix))
            continue;
        const int descriptor = ::openat(folderDescriptor, entry->d_name,
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat info {};
        if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folderDescriptor, entry->d_name, 0);
        ::close(descriptor);
    }
    ::closedir(listing);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The names of the file's extended attributes that this process can see.
std::vector<std::string> AttributeNames(const std::string& path) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};  // none, or a file system without them
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return {};  // grew in between: again
    }
    std::vector<std::string> list;
    for (std::size_t at = 0; at < names.size();) {
        list.emplace_back(names.data() + at);
        at += list.back().size() + 1;
    }
    return list;
}

// Every extended attribute of the replaced file that this process may set: the access list, the
// desktop's tags and ratings, a download's origin. A security label the system gives the new file
// itself where this process may not set the old one.
void KeepExtendedAttributes(int descriptor, const std::string& replaced) {
    for (const std::string& name : AttributeNames(replaced)) {
        std::vector<char> value;
        ssize_t size = ::getxattr(replaced.c_str(), name.c_str(), nullptr, 0);
        while (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            size = ::getxattr(replaced.c_str(), name.c_str(), value.data(), value.size());
            if (size >= 0) {
                value.resize(static_cast<std::size_t>(size));
                break;
            }
            if (errno != ERANGE) break;
            size = ::getxattr(replaced.c_str(), name.c_str(), nullptr, 0);
        }
        if (size < 0) continue;  // gone meanwhile, or not readable by this process
        if (::fsetxattr(descriptor, name.c_str(), value.data(), value.size(), 0) != 0 &&
            name.rfind(kSecurityNames, 0) != 0)
            throw TargetError(FillMessage(kAttributeNotKept, name));
    }
}

// The replaced file's owner, group, mode and extended attributes, as far as the caller may give
// them.
void KeepAttributes(int descriptor, const std::string& replaced, const struct stat& old) {
    // Only root may give the copy another owner; a group of the caller's own is kept all the same.
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0 &&
        ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // neither: the copy stays the caller's, as a new file would
    }
    if (::fchmod(descriptor, old.st_mode & 07777) != 0) throw TargetError::Failed(errno);
    KeepExtendedAttributes(descriptor, replaced);
}

// An amount of bytes in decimal units, as the desktop's file managers show them; with one
// decimal below ten, rounded up or down so that a need never shows less than it is.
std::string AmountOfBytes(int64_t bytes, bool roundUp) {
    static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    int index = 0;
    long double value = static_cast<long double>(bytes);
    while (value >= 1000 && index < 6) {
        value /= 1000;
        ++index;
    }
    const long double scale = value < 10 && index > 0 ? 10 : 1;
    const long double shown =
        (roundUp ? std::ceil(value * scale) : std::floor(value * scale)) / scale;
    char text[32];
    std::snprintf(text, sizeof text, scale > 1 ? "%.1Lf %s" : "%.0Lf %s", shown, kUnits[index]);
    std::string amount(text);
    std::replace(amount.begin(), amount.end(), '.', ',');
    return amount;
}

// The bytes free for this process on the folder's file system; none where it cannot tell its room
// (no blocks: sysfs, procfs and their kind), which is left to the checked writes.
std::optional<long double> FreeBytes(const std::string& folder) {
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) != 0 || room.f_blocks == 0) return std::nullopt;
    // Root may write into the blocks kept back for it.
    const long double blocks = ::geteuid() == 0 ? room.f_bfree : room.f_bavail;
    return blocks * room.f_frsize;
}

// Refuses before a byte is written a file that would fill its folder's file system.
void RefuseWhereRoomLacks(const std::string& folder, int64_t leastBytes) {
    const std::optional<long double> free = FreeBytes(folder);
    if (leastBytes <= 0 || !free || leastBytes <= *free) return;
    throw TargetError(FillMessage(FillMessage(kSpaceLacking, AmountOfBytes(leastBytes, true)),
                                  AmountOfBytes(static_cast<int64_t>(*free), false)));
}

void FlushFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) throw TargetError::Failed(errno);
    const bool flushed = ::fsync(descriptor) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(descriptor);
    if (!flushed) throw TargetError::Failed(code);
}

// Renames the temporary to path unless something is there by now; link and unlink where the
// file system knows no such rename.
void PlaceIfAbsent(const std::string& temporary, const std::string& path) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        if (errno == EEXIST) throw TargetError(kTargetExists);
        throw TargetError::Failed(errno);
    }
    if (::link(temporary.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) throw TargetError(kTargetExists);
        throw TargetError::Failed(errno);
    }
    ::unlink(temporary.c_str());
}

// CheckTarget's checks; returns the file that the target's links name.
std::string CheckedTarget(const std::string& targetPath) {
    if (targetPath.empty()) throw TargetError(kFileNotFound);
    struct stat info {};
    if (::stat(targetPath.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw TargetError(kTargetIsFolder);
        if (!S_ISREG(info.st_mode)) throw TargetError(kTargetNotRegular);
    }
    std::string linked = LinkedFile(targetPath);
    const std::string folder = FolderOf(linked);
    if (::stat(folder.c_str(), &info) != 0) RaiseTargetError(errno);
    if (!S_ISDIR(info.st_mode)) throw TargetError(kTargetFolderMissing);
    // Root passes this for every folder; making the temporary tells then.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) RaiseTargetError(errno);
    return linked;
}

}  // namespace

void ReplacementFile::CheckTarget(const std::string& targetPath, int64_t leastBytes) {
    RefuseWhereRoomLacks(FolderOf(CheckedTarget(targetPath)), leastBytes);
}

bool ReplacementFile::IsTemporaryName(const std::string& name) {
    const std::size_t mark = sizeof kMark - 1;
    if (name.size() < 1 + mark + kUniqueBytes || name[0] != '.') return false;
    if (name.compare(name.size() - kUniqueBytes - mark, mark, kMark) != 0) return false;
    return std::all_of(name.end() - kUniqueBytes, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool ReplacementFile::HasRoom(const std::string& targetPath, int64_t bytes) {
    const std::optional<long double> free = FreeBytes(FolderOf(LinkedFile(targetPath)));
    return !free || bytes <= *free;
}

// Where the file goes. A link kept as the target is an existing target, whatever it names.
std::string ReplacementFile::PlacedPathOf(const std::string& targetPath, ExistingTarget existing) {
    std::string linked = CheckedTarget(targetPath);
    return existing == ExistingTarget::kReplaced ? linked : targetPath;
}

ReplacementFile::ReplacementFile(const std::string& targetPath, ExistingTarget existing,
                                 int64_t leastBytes)
    : placedPath_(PlacedPathOf(targetPath, existing)),
      existing_(existing),
      file_(-1),
      listed_(nullptr) {
    const std::string folder = FolderOf(placedPath_);
    RefuseWhereRoomLacks(folder, leastBytes);
    const std::string prefix = TemporaryPrefix(NameOf(placedPath_), NameMaxOf(folder));
    RemoveLeftTemporaries(folder, prefix);
    // Another run's sweep may take a temporary in the moment before it is locked: then again.
    // On a file system without locks the temporary stays unlocked, and no sweep can take it.
    for (;;) {
        std::string pattern = folder + prefix + std::string(kUniqueBytes, 'X');
        const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) RaiseTargetError(errno);
        struct stat info {};
        if (::flock(descriptor, LOCK_EX) != 0 || ::fstat(descriptor, &info) != 0 ||
            info.st_nlink > 0) {
            file_.descriptor_ = descriptor;
            temporaryPath_ = std::move(pattern);
            break;
        }
        ::close(descriptor);
    }
    listed_ = ListLiveTemporary(temporaryPath_);
}

ReplacementFile::~ReplacementFile() {
    UnlistLiveTemporary(listed_);
    if (!committed_) ::unlink(temporaryPath_.c_str());
}

// Gives the temporary the replaced file's attributes and flushes it, or a new file's mode;
// whether a file is replaced.
bool ReplacementFile::Prepare() {
    struct stat old {};
    const bool replacing =
        existing_ == ExistingTarget::kReplaced && ::stat(placedPath_.c_str(), &old) == 0;
    if (replacing) {
        KeepAttributes(file_.descriptor_, placedPath_, old);
        // A power cut after the rename must not leave an empty file where the old one was.
        if (::fsync(file_.descriptor_) != 0) throw TargetError::Failed(errno);
    } else if (::fchmod(file_.descriptor_, NewFileMode()) != 0) {
        throw TargetError::Failed(errno);
    }
    return replacing;
}

void ReplacementFile::CloseTemporary() {
    try {
        file_.Close();
    } catch (const InOutError& error) {
        throw TargetError::Failed(error.code());
    }
}

void ReplacementFile::Commit() {
    const bool replacing = Prepare();
    {
        // The lock stays on a descriptor of its own until the temporary has its name.
        const RecordFile lock(::dup(file_.descriptor_));
        CloseTemporary();
        if (existing_ == ExistingTarget::kKept)
            PlaceIfAbsent(temporaryPath_, placedPath_);
        else if (::rename(temporaryPath_.c_str(), placedPath_.c_str()) != 0)
            throw TargetError::Failed(errno);
        committed_ = true;
    }
    if (replacing) FlushFolder(FolderOf(placedPath_));
}

bool ReplacementFile::CommitIfUnchanged(const RecordFile& replaced,
                                        const std::function<bool()>& unchanged) {
    Prepare();
    const RecordFile lock(::dup(file_.descriptor_));
    CloseTemporary();
    // The old file, under the temporary's name for a moment, is locked as a temporary that lives,
    // so that no other run's sweep takes it, and off the list that a hard stop removes.
    ::flock(replaced.descriptor_, LOCK_EX | LOCK_NB);
    UnlistLiveTemporary(listed_);
    listed_ = nullptr;
    if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, placedPath_.c_str(),
                    RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            throw TargetError::Failed(errno);
        // No exchange on this file system: the last look comes before the rename.
        if (!replaced.IsFile(placedPath_) || !unchanged()) return false;
        if (::rename(temporaryPath_.c_str(), placedPath_.c_str()) != 0)
            throw TargetError::Failed(errno);
        committed_ = true;
        FlushFolder(FolderOf(placedPath_));
        return true;
    }
    // Whatever writes to the file by its name from now on writes to the new one; what was
    // written to the old one until now is seen.
    if (!replaced.IsFile(temporaryPath_) || !unchanged()) {
        if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, placedPath_.c_str(),
                        RENAME_EXCHANGE) != 0) {
            committed_ = true;  // the old file stays under the temporary's name, not removed
            throw TargetError::Failed(errno);
        }
        return false;
    }
    committed_ = true;
    // One left behind is unlocked once this ends, and the next replacement's sweep takes it.
    ::unlink(temporaryPath_.c_str());
    FlushFolder(FolderOf(placedPath_));
    return true;
}
