#include "cli/NumberArgument.h"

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
    if (!(value > 0)) throw UsageError(what + ": '" + text + "' ist nicht größer als 0");
    return value;
}
