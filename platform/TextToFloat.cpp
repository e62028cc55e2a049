#include "platform/TextToFloat.h"

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/DecimalSeparator.h"
#include "platform/Exceptions.h"
#include "platform/FloatingPoint.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies the digits at text[at...] to out and returns how many there were.
std::size_t TakeDigits(const std::string& text, std::size_t& at, std::string& out) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) out += text[at++];
    return at - start;
}

Extended ParseCLocale(const std::string& number) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    const Extended value = strtold_l(number.c_str(), nullptr, c_locale);
    // ERANGE also flags underflow, which passes silently as the tiny or zero result.
    if (errno == ERANGE && (value > 1 || value < -1)) throw FloatOverflow();
    return value;
}

}  // namespace

double TextToFloat(const std::string& text) {
    const std::string separator = DecimalSeparator();
    std::size_t at = 0;
    std::string number;  // the same number in the C locale's form, for strtold
    while (at < text.size() && text[at] == ' ') ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) number += text[at++];
    std::size_t mantissaDigits = TakeDigits(text, at, number);
    if (text.compare(at, separator.size(), separator) == 0) {
        at += separator.size();
        number += '.';
        mantissaDigits += TakeDigits(text, at, number);
    }
    bool valid = mantissaDigits > 0;
    if (valid && at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        number += text[at++];
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) number += text[at++];
        valid = TakeDigits(text, at, number) > 0;
    }
    while (at < text.size() && text[at] == ' ') ++at;
    if (!valid || at != text.size()) throw InvalidNumber(text);
    return StoreDouble(ParseCLocale(number));
}
