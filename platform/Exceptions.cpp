/*
 * Builds the user's messages for the error types, with errno values grouped by what they mean to
 * the user. InOutError and TargetError share InOutMessage, so both word the same failure alike.
 */
#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>

#include "platform/Messages.h"

std::string FillMessage(std::string format, const std::string& value) {
    // npos is the largest size_t, so min yields the earlier placeholder, or npos if neither
    // occurs.
    const auto at = std::min(format.find("%s"), format.find("%d"));
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

namespace {

std::string InOutMessage(int code) {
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
        default:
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
// A short write sets no errno, hence code 0 with the disk-full text given directly; InOutMessage
// would report 0 as a numbered error.
InOutError InOutError::ShortWrite() { return InOutError(0, kDiskFull); }

TargetError TargetError::Failed(int code) {
    return TargetError(code == 0 ? kDiskFull : InOutMessage(code));
}
