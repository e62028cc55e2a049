#include "tags/VorbisChapters.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

namespace {

bool IsChapterStart(const std::string& key) {
    static const std::regex start("CHAPTER[0-9]{3}");
    return std::regex_match(key, start);
}

// "HH:MM:SS.sss" in milliseconds; integers only, whatever the locale says of decimals.
std::optional<double> Milliseconds(const std::string& text) {
    static const std::regex time("([0-9]{1,6}):([0-5][0-9]):([0-5][0-9])(?:\\.([0-9]{1,9}))?");
    std::smatch parts;
    if (!std::regex_match(text, parts, time)) return std::nullopt;
    double fraction = 0;
    if (parts[4].matched) {
        const std::string digits = parts[4].str();
        fraction = static_cast<double>(std::stoll(digits)) / std::pow(10.0, digits.size());
    }
    const long long seconds =
        std::stoll(parts[1]) * 3600 + std::stoll(parts[2]) * 60 + std::stoll(parts[3]);
    return (static_cast<double>(seconds) + fraction) * 1000;
}

std::string TimeText(double milliseconds) {
    const auto total = static_cast<long long>(std::nearbyint(milliseconds));
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", total / 3600000,
                  total / 60000 % 60, total / 1000 % 60, total % 1000);
    return text;
}

}  // namespace

TagLib::PropertyMap WithMovedChapters(TagLib::PropertyMap texts, double speed) {
    texts.erase("CUESHEET");
    TagLib::PropertyMap moved;
    for (const auto& [key, values] : texts) {
        if (!IsChapterStart(key.to8Bit(true))) {
            moved.insert(key, values);
            continue;
        }
        TagLib::StringList times;
        for (const TagLib::String& value : values)
            if (const auto ms = Milliseconds(value.stripWhiteSpace().to8Bit(true)))
                times.append(TimeText(*ms / speed));
        if (!times.isEmpty()) moved.insert(key, times);
    }
    return moved;
}
