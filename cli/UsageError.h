// A command line that asks for something impossible: nothing is converted, the message and a
// hint at the usage go to standard error, and the program ends with status 2.
#pragma once

#include <stdexcept>
#include <string>

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};
