// What the program's own options ask for before any window opens: its usage text for -h and
// --help, its version for --version (each printed on standard output, then the program ends).
// Every other argument is the toolkit's.
#pragma once

#include <optional>
#include <string>

// The text to print and exit with, or nothing when the windows are to start.
std::optional<std::string> OptionAnswer(int argc, char** argv, const std::string& version);
