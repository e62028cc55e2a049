// The one text form of a tempo: integer part, the user's decimal separator and exactly three
// decimals that are cut off, never rounded, from the exact value of the double (120.3 is stored
// just below 120.3 and shows as 120,299). A negative value gets one leading minus.
#pragma once

#include <string>

// Raises the invalid-operation error from a magnitude of about 9.22e15 on (where value x 1000
// leaves the 64-bit integers), and for infinities and NaN.
std::string TempoText(double value);
