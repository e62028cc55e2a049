#include "cli/NumberArgument.h"

#include <charconv>
#include <cmath>
#include <regex>

#include "cli/UsageError.h"

double NumberArgument(const std::string& text, const std::string& what) {
    static const std::regex kNumber(R"([+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)([eE][+-]?[0-9]+)?)");
    if (std::regex_match(text, kNumber)) {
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
