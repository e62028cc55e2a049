// Extended-precision arithmetic as the run-time library does it: 64-bit significand, round to
// nearest even, and the division-by-zero, invalid-operation and overflow conditions raised as
// errors instead of producing infinities or NaN. Underflow and inexact results pass silently.
#pragma once

#include <cstdint>
#include <limits>

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "exact results need the 80-bit extended format with a 64-bit significand");

// dividend / divisor; a zero divisor raises FloatDivisionByZero, or FloatInvalidOperation for
// 0 / 0 and for NaN or infinite operands.
Extended Divide(Extended dividend, Extended divisor);

// Stores an extended value as a double: FloatOverflow beyond the double range,
// FloatInvalidOperation for NaN.
double StoreDouble(Extended value);

// Truncation toward zero to a 64-bit integer; FloatInvalidOperation when it does not fit.
int64_t Cut(Extended value);

// Rounding half to even to a 64-bit integer; FloatInvalidOperation when it does not fit.
int64_t Round(Extended value);
