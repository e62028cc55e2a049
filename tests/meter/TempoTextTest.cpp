/*
 * Checks how TempoText turns a double into text: three decimals, cut instead of rounded, behind
 * the decimal separator in force at the call. A table of fixed values runs under the comma, while
 * a random comparison against snprintf runs under the full stop. Values too large for the
 * conversion, infinities and NaN must end in FloatInvalidOperation. The tests that compare texts
 * set the separator first, since what they expect depends on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "meter/TempoText.h"
#include "platform/Exceptions.h"
#include "tests/support/DecimalSeparatorScope.h"

namespace {

struct Case {
    double value;
    const char* text;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.text; }

class TempoTextWithComma : public testing::TestWithParam<Case> {
protected:
    DecimalSeparatorScope comma_{","};
};

TEST_P(TempoTextWithComma, ShowsThreeCutDecimals) {
    EXPECT_EQ(TempoText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TempoTextWithComma,
    testing::Values(
        Case{120.0, "120,000"}, Case{0.5, "0,500"}, Case{1.0, "1,000"}, Case{0.0, "0,000"},
        Case{128.1234, "128,123"}, Case{99.9999, "99,999"},
        // The doubles nearest these lie just below them; plain double arithmetic would show 300.
        Case{120.3, "120,299"}, Case{0.3, "0,299"}, Case{123.456, "123,456"}, Case{2.675, "2,674"},
        Case{128.571428571428571, "128,571"}, Case{119.98400213304892, "119,984"},
        Case{9.2e15, "9200000000000000,000"},
        // Negative values: one leading minus, then the magnitude's digits.
        Case{-5.0, "-5,000"}, Case{-1.25, "-1,250"}, Case{-0.5, "-0,500"}, Case{-0.0004, "-0,000"},
        Case{-0.0, "0,000"}));

TEST(TempoText, UsesTheCurrentSeparator) {
    DecimalSeparatorScope stop{"."};
    EXPECT_EQ(TempoText(120.0), "120.000");
    SetDecimalSeparator(",");
    EXPECT_EQ(TempoText(120.0), "120,000");
    SetDecimalSeparator("\xC2\xB7");  // a middle dot: a multi-byte separator
    EXPECT_EQ(TempoText(1.5),
              "1\xC2\xB7"
              "500");
}

TEST(TempoText, EqualsTheExactDecimalValueCut) {
    // glibc prints the exact binary value, which makes an independent oracle.
    DecimalSeparatorScope stop{"."};
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> magnitude(0.0, 6.0);
    for (int i = 0; i < 20000; ++i) {
        // Exponents from 0 to 6 spread the values evenly over the powers of ten, from 0.999 up to
        // 1e6.
        const double value = std::pow(10.0, magnitude(random)) * (i % 7 == 0 ? 1 : 0.999);
        char exact[400];
        std::snprintf(exact, sizeof exact, "%.60f", value);
        std::string expected(exact);
        // Keeps the point and three digits after it: 120.29999 has its point at index 3, so 7
        // characters stay, 120.299.
        expected.resize(expected.find('.') + 4);
        ASSERT_EQ(TempoText(value), expected) << exact;
    }
}

TEST(TempoText, RefusesWhatItsIntegerStepsCannotHold) {
    for (double value :
         {9.23e15, -9.23e15, 1e300, std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // In thousandths, 9.23e15 becomes 9.23e18, just above the largest signed 64-bit value of
        // about 9.223e18; the 9.2e15 accepted in the table above stays just below it.
        EXPECT_THROW(TempoText(value), FloatInvalidOperation) << value;
    }
    try {
        TempoText(1e16);
        FAIL();
    } catch (const FloatInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Ungültige Gleitkommaoperation");
    }
}

}  // namespace
