#include "platform/Exceptions.h"

#include <cerrno>

#include "platform/Messages.h"

namespace {

std::string Fill(std::string format, const char* placeholder, const std::string& value) {
    const auto at = format.find(placeholder);
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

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
            return kDiskFull;
        default:
            return Fill(kInOutError, "%d", std::to_string(code));
    }
}

}  // namespace

FloatDivisionByZero::FloatDivisionByZero() : Exception(kFloatDivisionByZero) {}
FloatInvalidOperation::FloatInvalidOperation() : Exception(kFloatInvalidOperation) {}
FloatOverflow::FloatOverflow() : Exception(kFloatOverflow) {}
InvalidNumber::InvalidNumber(const std::string& text)
    : Exception(Fill(kInvalidFloat, "%s", text)) {}

InOutError::InOutError(int code) : InOutError(code, InOutMessage(code)) {}
InOutError InOutError::ShortWrite() { return InOutError(0, kDiskFull); }
