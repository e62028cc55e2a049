/*
 * Turns a decoder's damaged frames into one German warning: frames become seconds, near ones merge
 * into places, and the first few places are named, the rest counted.
 */
#include "converter/DamageWarning.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "converter/ConverterMessages.h"
#include "platform/Exceptions.h"

namespace {

constexpr double kOnePlaceSeconds = 1;  // damage within a second of the last is the same place
constexpr std::size_t kPlacesNamed = 5;

std::string TimeInTenths(double seconds) {
    // Cut, not rounded: 83.47 s gives 834 tenths, shown as 1:23,4.
    const auto tenths = static_cast<long long>(seconds * 10);
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld,%lld", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

}  // namespace

std::optional<std::string> DamageWarning(const SoundFile& source) {
    const int rate = std::max(1, source.info().samplerate);
    std::vector<double> places;
    for (const int64_t frame : source.damagedFrames()) {
        const double seconds = static_cast<double>(frame) / rate;
        // Measured from the last place's first time, not from its latest damage: 10.0, 10.6 and
        // 11.2 s give places at 10.0 and 11.2.
        if (places.empty() || seconds - places.back() >= kOnePlaceSeconds)
            places.push_back(seconds);
    }
    if (places.empty()) return std::nullopt;
    std::string times;
    const std::size_t named = std::min(places.size(), kPlacesNamed);
    for (std::size_t i = 0; i < named; ++i) {
        // Three places read "a, b und c"; of seven, five are joined by commas and " und 2 weiteren
        // Stellen" follows.
        if (i > 0) times += i + 1 == named && named == places.size() ? " und " : ", ";
        times += TimeInTenths(places[i]);
    }
    if (places.size() > named)
        times += " und " + std::to_string(places.size() - named) + " weiteren Stellen";
    return FillMessage(converter_messages::kSourceDamaged, times);
}
