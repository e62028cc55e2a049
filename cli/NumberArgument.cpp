#include "cli/NumberArgument.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "cli/UsageError.h"

namespace {

std::size_t Digits(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end - at;
}

// [+-] digits [(,|.) digits] [(e|E) [+-] digits], with a digit before or after the separator.
bool IsNumber(const std::string& text) {
    std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    const std::size_t whole = Digits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        fraction = Digits(text, ++at);
        at += fraction;
    }
    if (whole == 0 && fraction == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent = Digits(text, at);
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

}  // namespace

double NumberArgument(const std::string& text, const std::string& what) {
    if (IsNumber(text)) {
        std::string plain = text;
        for (char& c : plain)
            if (c == ',') c = '.';
        double value = 0;
        const char* begin = plain.data() + (plain[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(begin, plain.data() + plain.size(), value);
        if (error == std::errc() && end == plain.data() + plain.size() && std::isfinite(value))
            return value;
    }
    throw UsageError(what + ": '" + text + "' ist keine Zahl");
}
