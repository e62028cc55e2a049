// Text to floating point as the run-time library reads numbers typed by the user: blanks, an
// optional sign, digits, optionally the current decimal separator and more digits, optionally an
// exponent (E or e, optional sign, digits), blanks; nothing else, no digit grouping. The value is
// formed in extended precision and returned as a double.
#pragma once

#include <string>

// Raises InvalidNumber for any other text and FloatOverflow beyond the double range.
double TextToFloat(const std::string& text);
