// A source file or a request that the converter does not take: the message says what was found.
#pragma once

#include <string>

#include "platform/Exceptions.h"

class ConversionRefused : public Exception {
public:
    explicit ConversionRefused(const std::string& message) : Exception(message) {}
    // The message with its one %s replaced by detail.
    ConversionRefused(const std::string& format, const std::string& detail)
        : Exception(FillMessage(format, detail)) {}
};
