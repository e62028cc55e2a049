// Milliseconds of a clock that never jumps back (not at midnight, not when the system time is
// set), reduced to 32 bits. It wraps every 49.7 days, so callers take differences in wrapping
// 32-bit arithmetic.
#pragma once

#include <cstdint>

int32_t MonotonicMilliseconds();
