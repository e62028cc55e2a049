/*
 * Turns typed text into checked doubles, and raises UsageError with a German message where that
 * fails. PositiveArgument and TimeArgument both get their number through NumberArgument and then
 * narrow its range. TimeArgument also swaps the error from below for its own wording, so that a
 * bad time is reported as a time.
 */
#include "cli/NumberArgument.h"

#include <cctype>
#include <cmath>

#include "cli/UsageError.h"
#include "platform/DecimalSeparator.h"
#include "platform/Exceptions.h"
#include "platform/TextToFloat.h"

// Read as the converter window reads its tempo fields, so that the same text gives the same
// number, and so the same output; "," and "." both stand for the separator here.
double NumberArgument(const std::string& text, const std::string& what) {
    if (text.find(' ') == std::string::npos) {
        std::string typed;
        for (const char c : text)
            typed += c == ',' || c == '.' ? DecimalSeparator() : std::string(1, c);
        try {
            return TextToFloat(typed);
        } catch (const Exception&) {
            // not a number: said below
        }
    }
    throw UsageError(what + ": '" + text + "' ist keine Zahl");
}

double PositiveArgument(const std::string& text, const std::string& what) {
    const double value = NumberArgument(text, what);
    // Negated rather than written as value <= 0, so that NaN, for which every comparison is false,
    // is refused too.
    if (!(value > 0)) throw UsageError(what + ": '" + text + "' ist nicht größer als 0");
    return value;
}

double TimeArgument(const std::string& text, const std::string& what) {
    const auto refused = [&] {
        return UsageError(what + ": '" + text + "' ist keine Zeit (Sekunden oder M:SS)");
    };
    const std::size_t colon = text.find(':');
    double seconds = 0;
    try {
        if (colon == std::string::npos) {
            seconds = NumberArgument(text, what);
        } else {
            const std::string minutes = text.substr(0, colon);
            const std::string rest = text.substr(colon + 1);
            // Two digits must follow the colon, which also keeps a sign out: "1:05" passes, "1:5"
            // and "1:-5" do not.
            if (minutes.empty() || minutes.find_first_not_of("0123456789") != std::string::npos ||
                rest.size() < 2 || !std::isdigit(static_cast<unsigned char>(rest[0])) ||
                !std::isdigit(static_cast<unsigned char>(rest[1])))
                throw refused();
            const double inMinute = NumberArgument(rest, what);
            if (!(inMinute < 60)) throw refused();
            // "1:23.5" gives 1 * 60 + 23.5 = 83.5.
            seconds = std::stod(minutes) * 60 + inMinute;
        }
    } catch (const UsageError&) {
        throw refused();
    }
    if (!(seconds >= 0 && std::isfinite(seconds))) throw refused();
    return seconds;
}
