/*
 * Holds the separator in a function-local static, created on first use and thus ready even during
 * static initialisation.
 */
#include "platform/DecimalSeparator.h"

namespace {

std::string& Current() {
    static std::string separator = ".";
    return separator;
}

// Reads the sequence length from the UTF-8 lead byte (0xE2 means 3), capped for truncated text.
std::size_t FirstCharacterLength(const std::string& text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return length <= text.size() ? length : text.size();
}

}  // namespace

std::string DecimalSeparator() { return Current(); }

void SetDecimalSeparator(std::string separator) {
    Current() = separator.empty() ? "." : separator.substr(0, FirstCharacterLength(separator));
}
