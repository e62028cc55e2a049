/*
 * Builds the texts of the error types. InOutMessage() maps an errno value to a German sentence,
 * with several codes sharing one where the user is told the same, and both InOutError and
 * TargetError::Failed() use it, so a failure reads alike whichever side it is on. Code 0, which is
 * no errno value, stands for a short write and gets the disk-full text without going through the
 * mapping.
 */
#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>

#include "platform/Messages.h"

std::string FillMessage(std::string format, const std::string& value) {
    // find() gives npos, the largest value, for a marker that is absent, so the smaller result is
    // the first marker present. Just one is replaced, and a "%s" inside value stays as it is.
    const auto at = std::min(format.find("%s"), format.find("%d"));
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

namespace {

std::string InOutMessage(int code) {
    // On Linux EWOULDBLOCK equals EAGAIN and ENOTSUP equals EOPNOTSUPP, so a further case for
    // either would not compile.
    switch (code) {
        case ENOENT:
            return kFileNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return kFileAccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // the file size limit: for the user, too little space too
            return kDiskFull;
        case ELOOP:
            return kLinkLoop;
        case ENAMETOOLONG:
            return kNameTooLong;
        case ENOTDIR:
            return kPathThroughFile;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case ENOMEM:
            return kMemoryLacking;
        case EIO:
            return kDeviceFailed;
        case ETXTBSY:
            return kFileInUse;
        case EBUSY:
            return kFileBusy;
        case EAGAIN:  // a lease or a mandatory lock that another program holds
        case ENOLCK:
            return kFileLocked;
        case ESTALE:
            return kFileGoneOnShare;
        case ENOTCONN:  // a FUSE mount (sshfs) whose connection dropped
        case ECONNRESET:
        case ECONNABORTED:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ECOMM:
        case EREMOTEIO:
            return kShareUnreachable;
        case ENXIO:
        case ENODEV:
            return kDeviceMissing;
        case ENOMEDIUM:
            return kNoMedium;
        case EOVERFLOW:
            return kFileTooLarge;
        case EINVAL:  // a name that FAT or exFAT does not take, say
        case EOPNOTSUPP:
            return kNotSupported;
        case EUCLEAN:
            return kFileSystemDamaged;
        case ENOKEY:
            return kFolderLocked;
        case ESPIPE:
            return kOnlyInOrder;
        case EMLINK:
            return kTooManyLinks;
        case EXDEV:
            return kOtherFileSystem;
        case EBADF:
            return kNotOpen;
        case EPIPE:
            return kReaderGone;
        default:
            // A code without a sentence of its own keeps its number: 4 gives "E/A-Fehler 4".
            return FillMessage(kInOutError, std::to_string(code));
    }
}

}  // namespace

FloatDivisionByZero::FloatDivisionByZero() : Exception(kFloatDivisionByZero) {}
FloatInvalidOperation::FloatInvalidOperation() : Exception(kFloatInvalidOperation) {}
FloatOverflow::FloatOverflow() : Exception(kFloatOverflow) {}
InvalidNumber::InvalidNumber(const std::string& text)
    : Exception(FillMessage(kInvalidFloat, text)) {}

InOutError::InOutError(int code) : InOutError(code, InOutMessage(code)) {}
// Uses the private constructor, since the public one would word code 0 as "E/A-Fehler 0".
InOutError InOutError::ShortWrite() { return InOutError(0, kDiskFull); }

TargetError TargetError::Failed(int code) {
    return TargetError(code == 0 ? kDiskFull : InOutMessage(code));
}
