/*
 * Checks the arithmetic that works in Extended and reports trouble by exceptions instead of
 * passing on infinities or NaN. Divide and StoreDouble sort zero divisors, overflow and invalid
 * operands into different exception types, and Cut and Round refuse what a 64-bit integer cannot
 * hold. The German texts are read through the base class Exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/FloatingPoint.h"

namespace {

TEST(Divide, RaisesTheRunTimeLibrarysErrors) {
    EXPECT_EQ(Divide(1, 4), 0.25L);
    EXPECT_THROW(Divide(1, 0), FloatDivisionByZero);
    EXPECT_THROW(Divide(-3, 0), FloatDivisionByZero);
    // Zero by zero has no infinite quotient to report, so it counts as an invalid operation, not
    // as a division by zero.
    EXPECT_THROW(Divide(0, 0), FloatInvalidOperation);
    EXPECT_THROW(Divide(std::nanl(""), 2), FloatInvalidOperation);
    const Extended infinity = std::numeric_limits<Extended>::infinity();
    EXPECT_THROW(Divide(infinity, infinity), FloatInvalidOperation);
    try {
        Divide(1, 0);
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Gleitkommadivision durch Null");
    }
}

TEST(StoreDouble, OverflowsBeyondTheDoubleRange) {
    EXPECT_EQ(StoreDouble(1e308L), 1e308);
    EXPECT_THROW(StoreDouble(1e309L), FloatOverflow);
    EXPECT_THROW(StoreDouble(-1e400L), FloatOverflow);
    EXPECT_EQ(StoreDouble(1e-400L), 0.0);  // underflow passes silently
    EXPECT_THROW(StoreDouble(std::nanl("")), FloatInvalidOperation);
    try {
        StoreDouble(1e309L);
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Gleitkommaüberlauf");
    }
}

TEST(Cut, TruncatesTowardZero) {
    EXPECT_EQ(Cut(2.9L), 2);
    EXPECT_EQ(Cut(-2.9L), -2);
    // The result is 2^63 - 1025, which needs 63 significant bits, so it comes through exactly only
    // where Extended is wider than double.
    EXPECT_EQ(Cut(9223372036854775807.0L - 1024), 9223372036854774783);
    EXPECT_THROW(Cut(9223372036854775808.0L), FloatInvalidOperation);
    EXPECT_THROW(Cut(std::nanl("")), FloatInvalidOperation);
}

TEST(Round, RoundsHalfToEven) {
    const struct {
        Extended value;
        int64_t rounded;
    } cases[] = {{0.5L, 0},   {1.5L, 2},          {2.5L, 2},    {-2.5L, -2},
                 {-3.5L, -4}, {2.5000000001L, 3}, {40.86L, 41}, {-0.4L, 0}};
    for (const auto& c : cases) EXPECT_EQ(Round(c.value), c.rounded) << double(c.value);
    EXPECT_THROW(Round(1e19L), FloatInvalidOperation);
}

}  // namespace
