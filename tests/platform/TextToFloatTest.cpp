/*
 * Pins down which texts TextToFloat reads as a number and which it refuses. The decimal separator
 * in force decides: under the comma 120,5 is a number and 120.5 is not, and under the full stop it
 * is the reverse. Unreadable text ends in InvalidNumber, a value beyond the double range in
 * FloatOverflow, while one too small becomes zero.
 */
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/TextToFloat.h"
#include "tests/support/DecimalSeparatorScope.h"

namespace {

struct Accepted {
    const char* text;
    double value;
};
// The quotes make leading and trailing spaces visible in the test output.
void PrintTo(const Accepted& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class TextToFloatAccepts : public testing::TestWithParam<Accepted> {
protected:
    DecimalSeparatorScope comma_{","};
};

TEST_P(TextToFloatAccepts, Form) { EXPECT_EQ(TextToFloat(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToFloatAccepts,
    testing::Values(Accepted{"120", 120.0}, Accepted{"120,5", 120.5}, Accepted{"  120,5  ", 120.5},
                    Accepted{"+7", 7.0}, Accepted{"-7,25", -7.25}, Accepted{"1E3", 1000.0},
                    Accepted{"1,5e-2", 0.015}, Accepted{"2e+2", 200.0}, Accepted{"007", 7.0},
                    Accepted{",5", 0.5}, Accepted{"5,", 5.0}, Accepted{"0,1", 0.1},
                    Accepted{"120,3", 120.3}, Accepted{"1E-400", 0.0},
                    Accepted{"1,7976931348623157E308", 1.7976931348623157e308}));

class TextToFloatRefuses : public testing::TestWithParam<const char*> {
protected:
    DecimalSeparatorScope comma_{","};
};

TEST_P(TextToFloatRefuses, WithTheInvalidNumberMessage) {
    const std::string text = GetParam();
    try {
        TextToFloat(text);
        FAIL() << "accepted '" << text << "'";
    } catch (const InvalidNumber& error) {
        // The message quotes the text as it came, without trimming, so three spaces show as three.
        EXPECT_EQ(error.what(), "'" + text + "' ist kein gültiger Gleitkommawert");
    }
}

// Spaces around a number are accepted above, but a tab, a line end or a space inside is not; an
// exponent mark needs digits on both sides.
INSTANTIATE_TEST_SUITE_P(Texts, TextToFloatRefuses,
                         testing::Values("", "   ", "120.5", "1.000,5", "1 000", "abc", "12a", "+",
                                         "-", ",", "1E", "1E+", "E5", "++1", "1,2,3", "0x10", "inf",
                                         "nan", "\t120", "120\n", "1e5,5"));

TEST(TextToFloat, ReadsTheFullStopWhenThatIsTheSeparator) {
    DecimalSeparatorScope stop{"."};
    EXPECT_EQ(TextToFloat(" 120.5 "), 120.5);
    EXPECT_THROW(TextToFloat("120,5"), InvalidNumber);
}

TEST(TextToFloat, OverflowsBeyondTheDoubleRange) {
    for (const char* text : {"1E400", "-1E400", "1E99999", "1.8e308"}) {
        try {
            TextToFloat(text);
            FAIL() << text;
        } catch (const FloatOverflow& error) {
            EXPECT_STREQ(error.what(), "Gleitkommaüberlauf");
        }
    }
}

}  // namespace
