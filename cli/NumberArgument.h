// A number given on the command line or in a list: digits with "," or "." as the decimal
// separator ("128,5", "128.5"), an optional sign and exponent, no blanks; read to the same double
// as the converter window reads it. Anything else raises UsageError naming the text and where it
// came from.
#pragma once

#include <string>

double NumberArgument(const std::string& text, const std::string& what);

// A tempo or a ratio: a number as above, and above zero (a mistyped one would make no file, or
// one without end).
double PositiveArgument(const std::string& text, const std::string& what);

// A time in a song: seconds ("83,5") or minutes and seconds ("1:23.5"), not negative.
double TimeArgument(const std::string& text, const std::string& what);
