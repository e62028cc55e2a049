#include "meter/TempoText.h"

#include "platform/DecimalSeparator.h"
#include "platform/Exceptions.h"
#include "platform/FloatingPoint.h"

std::string TempoText(double value) {
    if (value < 0) return std::string("-").append(TempoText(-value));
    // Every product and difference below is exact in the extended format, so the digits are
    // those of the double's exact value.
    const Extended v = value;
    if (!(v * 1000 < 9223372036854775808.0L)) throw FloatInvalidOperation();
    const int64_t i0 = Cut(v);
    const int64_t d1 = Cut(v * 10 - static_cast<Extended>(i0 * 10));
    const int64_t i1 = Cut(v * 10);
    const int64_t d2 = Cut(v * 100 - static_cast<Extended>(i1 * 10));
    const int64_t i2 = Cut(v * 100);
    const int64_t d3 = Cut(v * 1000 - static_cast<Extended>(i2 * 10));
    return std::to_string(i0) + DecimalSeparator() + std::to_string(d1) + std::to_string(d2) +
           std::to_string(d3);
}
