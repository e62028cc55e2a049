// Where the sound gets louder: an attack curve over the energies of OnsetStrength's blocks, and
// whether a song has attacks at all (a steady tone, a held chord, has none after its start). What
// counts as a beat is the caller's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Where the sound gets louder, at each block: the log of the energy over the next kSpan blocks
// against the kSpan before. Spans of 12 ms hold a kick's lowest cycle, whose single blocks
// rise and fall with its waveform; the curve peaks where an attack begins.
inline std::vector<float> AttackCurve(const std::vector<float>& energies) {
    constexpr std::size_t kSpan = 8;
    constexpr double kFloor = 1e-9;
    std::vector<double> sums{0};
    for (float e : energies) sums.push_back(sums.back() + e);
    std::vector<float> curve(energies.size(), 0.0f);
    for (std::size_t j = kSpan; j + kSpan <= energies.size(); ++j) {
        const double after = sums[j + kSpan] - sums[j], before = sums[j] - sums[j - kSpan];
        curve[j] =
            static_cast<float>(std::max(0.0, std::log((after + kFloor) / (before + kFloor))));
    }
    return curve;
}

// Whether the energies hold fewer attacks than a song's few beats (a rise of 3 dB within 12 ms,
// each counted once however many blocks it spans): steady tones, a held chord, noise, whose
// onset curve still has a pulse of sorts to fold onto. A song's soft pads rise by 3 dB hundreds
// of times, noise's random swells by a tenth of that never.
inline bool HasNoAttacks(const std::vector<float>& energies) {
    constexpr std::size_t kLeastAttacks = 8;
    const float least = static_cast<float>(std::log(2.0));
    std::size_t count = 0;
    bool within = false;
    for (float value : AttackCurve(energies)) {
        const bool above = value >= least;
        count += above && !within;
        within = above;
    }
    return count < kLeastAttacks;
}
