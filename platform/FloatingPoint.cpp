/*
 * Raises exceptions where plain floating-point arithmetic would yield infinities or NaN, or where
 * a conversion to int64_t would be undefined.
 */
#include "platform/FloatingPoint.h"

#include <cmath>

#include "platform/Exceptions.h"

namespace {

constexpr Extended kTwoTo63 = 9223372036854775808.0L;

void RequireInt64Range(Extended value) {
    // The upper bound is exclusive because 2^63 itself does not fit. The negated test also catches
    // NaN, which fails both comparisons.
    if (!(value >= -kTwoTo63 && value < kTwoTo63)) throw FloatInvalidOperation();
}

}  // namespace

Extended Divide(Extended dividend, Extended divisor) {
    if (std::isnan(dividend) || std::isnan(divisor)) throw FloatInvalidOperation();
    if (std::isinf(dividend) && std::isinf(divisor)) throw FloatInvalidOperation();
    if (divisor == 0) {
        if (dividend == 0) throw FloatInvalidOperation();
        throw FloatDivisionByZero();
    }
    return dividend / divisor;
}

double StoreDouble(Extended value) {
    if (std::isnan(value)) throw FloatInvalidOperation();
    const double stored = static_cast<double>(value);
    // Only a finite value that becomes infinite is an overflow; an infinite input is passed on.
    if (std::isinf(stored) && !std::isinf(value)) throw FloatOverflow();
    return stored;
}

int64_t Cut(Extended value) {
    RequireInt64Range(std::trunc(value));
    return static_cast<int64_t>(value);
}

int64_t Round(Extended value) {
    // The program never leaves round-to-nearest-even, so the current mode is the one we want.
    const Extended rounded = std::nearbyint(value);
    RequireInt64Range(rounded);
    return static_cast<int64_t>(rounded);
}
