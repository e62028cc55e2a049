// Whether a straightening's target tempo lies at the song's level of the beat: more than 1.5
// times or less than 2/3 of the song's own tempo, a user who typed 144 for a song at 72 most
// likely means the other level. The words for it; whether to warn, to ask or to go on is the
// caller's. Header only: the window asks before it opens the audio module.
#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "straighten/StraighteningMessages.h"

namespace target_level {

inline constexpr double kFarthest = 1.5;

// A tempo as a user types it: up to three decimals, none that are 0.
inline std::string Bpm(double bpm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", bpm);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown;
}

}  // namespace target_level

// What to say where `targetTempo` lies at another level than `songTempo` (both BPM, positive);
// none where it does not.
inline std::optional<std::string> AnotherLevel(double targetTempo, double songTempo) {
    using target_level::Bpm;
    const double ratio = targetTempo / songTempo;
    if (ratio <= target_level::kFarthest && ratio >= 1 / target_level::kFarthest)
        return std::nullopt;
    double meant = targetTempo;
    while (meant / songTempo > std::sqrt(2.0)) meant /= 2;
    while (songTempo / meant > std::sqrt(2.0)) meant *= 2;
    char text[256];
    std::snprintf(text, sizeof text, straightening_messages::kAnotherLevel,
                  Bpm(targetTempo).c_str(), Bpm(songTempo).c_str(),
                  ratio > 1 ? "schneller" : "langsamer", Bpm(meant).c_str());
    return std::string(text);
}
