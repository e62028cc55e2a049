/*
 * Moves the chapter times in Vorbis comments onto a copy's timeline. WithMovedChapters sends the
 * values of each chapter start key through Milliseconds, the division by the speed and TimeText,
 * and passes other texts through unchanged. A cue sheet is dropped, as its times would still be
 * the source's.
 */
#include "tags/VorbisChapters.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

bool AllDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Takes "CHAPTER001" but not "CHAPTER001NAME", so chapter names pass through as plain texts.
bool IsChapterStart(const std::string& key) {
    return key.size() == 10 && key.compare(0, 7, "CHAPTER") == 0 && AllDigits(key, 7, 3);
}

// "HH:MM:SS.sss" in milliseconds; integers only, whatever the locale says of decimals.
std::optional<double> Milliseconds(const std::string& text) {
    const std::size_t colon = text.find(':');
    // A missing colon gives npos and fails the upper bound. One to six digits of hours are taken.
    if (colon == 0 || colon > 6 || !AllDigits(text, 0, colon)) return std::nullopt;
    const std::size_t minutes = colon + 1, seconds = colon + 4;
    if (!AllDigits(text, minutes, 2) || text.size() < seconds + 2 || text[seconds - 1] != ':' ||
        !AllDigits(text, seconds, 2) || text[minutes] > '5' || text[seconds] > '5')
        return std::nullopt;
    double fraction = 0;
    const std::size_t point = seconds + 2;
    if (point < text.size()) {
        const std::size_t digits = text.size() - point - 1;
        if (text[point] != '.' || digits == 0 || digits > 9 || !AllDigits(text, point + 1, digits))
            return std::nullopt;
        // The digits are scaled by their count: in "00:01:30.5" the 5 becomes 0.5, giving 90500
        // ms, and at speed 1.25 that is written as "00:01:12.400".
        fraction = static_cast<double>(std::stoll(text.substr(point + 1))) /
                   std::pow(10.0, static_cast<double>(digits));
    }
    const long long whole = std::stoll(text.substr(0, colon)) * 3600 +
                            std::stoll(text.substr(minutes, 2)) * 60 +
                            std::stoll(text.substr(seconds, 2));
    return (static_cast<double>(whole) + fraction) * 1000;
}

std::string TimeText(double milliseconds) {
    // Rounding comes before the split, so that 59999.6 gives "00:01:00.000" and not sixty seconds.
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
        // A chapter start without a single readable time is left out.
        if (!times.isEmpty()) moved.insert(key, times);
    }
    return moved;
}
