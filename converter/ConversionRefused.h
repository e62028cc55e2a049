// A source file or a request that the converter does not take: the message says what was found.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/Exceptions.h"

class ConversionRefused : public Exception {
public:
    explicit ConversionRefused(const std::string& message) : Exception(message) {}
    // The message with its %s marks replaced by the details, in order.
    ConversionRefused(const std::string& format, std::initializer_list<std::string> details)
        : Exception(Filled(format, details)) {}
    ConversionRefused(const std::string& format, const std::string& detail)
        : ConversionRefused(format, {detail}) {}

private:
    // A detail is never searched for further marks: it may come from the file.
    static std::string Filled(std::string format, std::initializer_list<std::string> details) {
        std::size_t from = 0;
        for (const std::string& detail : details) {
            const std::size_t at = format.find("%s", from);
            if (at == std::string::npos) break;
            format.replace(at, 2, detail);
            from = at + detail.size();
        }
        return format;
    }
};
