#include "platform/ReplacementFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/LiveTemporaries.h"
#include "platform/Messages.h"

namespace {

std::string FolderOf(const std::string& targetPath) {
    const auto slash = targetPath.rfind('/');
    return slash == std::string::npos ? "." : targetPath.substr(0, slash + 1);
}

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
            throw InOutError(code);
    }
}

std::string TemporaryPattern(const std::string& targetPath) {
    ReplacementFile::CheckTarget(targetPath);
    const std::size_t name = targetPath.rfind('/') + 1;  // 0 without a folder
    return targetPath.substr(0, name) + "." + targetPath.substr(name) + ".XXXXXX";
}

int CreateTemporary(std::string& pattern) {
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) RaiseTargetError(errno);
    return descriptor;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void ReplacementFile::CheckTarget(const std::string& targetPath) {
    if (targetPath.empty()) throw TargetError(kFileNotFound);
    struct stat info {};
    if (::stat(targetPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw TargetError(kTargetIsFolder);
    const std::string folder = FolderOf(targetPath);
    if (::stat(folder.c_str(), &info) != 0) RaiseTargetError(errno);
    if (!S_ISDIR(info.st_mode)) throw TargetError(kTargetFolderMissing);
    // Root passes this for every folder; making the temporary tells then.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) RaiseTargetError(errno);
}

ReplacementFile::ReplacementFile(const std::string& targetPath)
    : ReplacementFile(targetPath, TemporaryPattern(targetPath)) {}

ReplacementFile::ReplacementFile(const std::string& targetPath, std::string temporaryPattern)
    : targetPath_(targetPath),
      temporaryPath_(std::move(temporaryPattern)),
      file_(CreateTemporary(temporaryPath_)),
      listed_(ListLiveTemporary(temporaryPath_)) {}

ReplacementFile::~ReplacementFile() {
    UnlistLiveTemporary(listed_);
    if (!committed_) ::unlink(temporaryPath_.c_str());
}

void ReplacementFile::Commit() {
    if (::fchmod(file_.descriptor_, NewFileMode()) != 0) throw InOutError(errno);
    file_.Close();
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) throw InOutError(errno);
    committed_ = true;
}
