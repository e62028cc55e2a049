// The program's command line: -h and --help print its usage, --version its version (on standard
// output, before any window opens, then the program ends); the toolkit takes its own options;
// what is left may name one audio file to open in the converter.
#pragma once

#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>

// The text to print and exit with, or nothing when the windows are to start.
std::optional<std::string> OptionAnswer(int argc, char** argv, const std::string& version);

// A command line the program does not take; what() is the German reason.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file that the arguments left by the toolkit (the program's name first) ask to open, as an
// absolute path: a relative name is taken against the current folder, a file:// URI decoded to
// its path. Nothing when there is none. Raises UsageError for an unknown option or more than one
// file.
std::optional<QString> FileToOpen(const QStringList& arguments);

// What a usage error prints on standard error.
std::string UsageErrorText(const std::string& reason);
