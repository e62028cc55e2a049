// A file or a request that the program does not take: the message says what was found, with the
// details filled into its format by the raiser.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/Exceptions.h"

class Refused : public Exception {
public:
    explicit Refused(const std::string& message) : Exception(message) {}
    // The message with its %s marks replaced by the details, in order.
    Refused(const std::string& format, std::initializer_list<std::string> details)
        : Exception(Filled(format, details)) {}
    Refused(const std::string& format, const std::string& detail) : Refused(format, {detail}) {}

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
