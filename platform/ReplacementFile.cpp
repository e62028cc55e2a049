#include "platform/ReplacementFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace {

std::string TemporaryPattern(const std::string& targetPath) {
    if (targetPath.empty()) throw InOutError(ENOENT);
    struct stat info {};
    if (::stat(targetPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw InOutError(EISDIR);
    const auto slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : targetPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    if (name.empty()) throw InOutError(ENOENT);  // names a folder that does not exist
    return folder + "." + name + ".XXXXXX";
}

int CreateTemporary(std::string& pattern) {
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) throw InOutError(errno);
    return descriptor;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& targetPath)
    : ReplacementFile(targetPath, TemporaryPattern(targetPath)) {}

ReplacementFile::ReplacementFile(const std::string& targetPath, std::string temporaryPattern)
    : targetPath_(targetPath),
      temporaryPath_(std::move(temporaryPattern)),
      file_(CreateTemporary(temporaryPath_)) {}

ReplacementFile::~ReplacementFile() {
    if (!committed_) ::unlink(temporaryPath_.c_str());
}

void ReplacementFile::Commit() {
    if (::fchmod(file_.descriptor_, NewFileMode()) != 0) throw InOutError(errno);
    file_.Close();
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) throw InOutError(errno);
    committed_ = true;
}
