// The error types that the run-time library raises. what() is the German message in UTF-8;
// the application's error box shows it. Callers neither log nor translate them.
#pragma once

#include <stdexcept>
#include <string>

// format with its first "%s" or "%d" replaced by value.
std::string FillMessage(std::string format, const std::string& value);

// Base of every error the program reports to the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class FloatDivisionByZero : public Exception {
public:
    FloatDivisionByZero();
};

class FloatInvalidOperation : public Exception {
public:
    FloatInvalidOperation();
};

class FloatOverflow : public Exception {
public:
    FloatOverflow();
};

// A text that is not a number in the accepted form.
class InvalidNumber : public Exception {
public:
    explicit InvalidNumber(const std::string& text);
};

// The file to be written cannot be made where it is asked for (the target is a folder, or its
// folder is missing or not writable), or writing, flushing or putting it in place failed. The
// fault is the target's, not the source's.
class TargetError : public Exception {
public:
    explicit TargetError(const std::string& message) : Exception(message) {}
    // The system's reason, worded as InOutError words it; 0 for a write that fell short.
    static TargetError Failed(int code);
};

// A failed file operation. code() is the system's error number (errno), 0 for a short write.
class InOutError : public Exception {
public:
    explicit InOutError(int code);
    static InOutError ShortWrite();
    int code() const { return code_; }

private:
    InOutError(int code, const std::string& message) : Exception(message), code_(code) {}
    int code_;
};
