// The onset curve at a beat: its highest value within a hop of the beat's place, since a beat
// found to a hop may sit just beside the curve's peak. Which beats matter is the caller's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// `beat` and `hop` in seconds.
inline double CurveAtBeat(const std::vector<double>& curve, double beat, double hop) {
    const auto h = static_cast<std::size_t>(std::lround(std::max(0.0, beat) / hop));
    double value = 0;
    for (std::size_t j = h > 0 ? h - 1 : 0; j <= h + 1 && j < curve.size(); ++j)
        value = std::max(value, curve[j]);
    return value;
}
