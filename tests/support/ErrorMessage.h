// The message of the error an action raises, or "(no error)".
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

inline std::string ErrorMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}
