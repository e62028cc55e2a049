#include "analysis/BeatSalience.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

// How far the fold's strongest phase stands above its average: 0 flat, 1 all in one phase.
double FoldedPeak(const std::vector<double>& curve, double period, double firstBeat) {
    const BeatFold fold = FoldOntoBeat(curve, period, firstBeat);
    const double top = *std::max_element(fold.begin(), fold.end());
    double all = 0;
    for (double mean : fold) all += mean / static_cast<double>(fold.size());
    return top + all > 0 ? (top - all) / (top + all) : 0;
}

}  // namespace

BeatFold FoldOntoBeat(const std::vector<double>& curve, double period, double firstBeat) {
    // A sixteenth note: wider than the spread of human timing.
    constexpr int kPhases = std::tuple_size_v<BeatFold>;
    BeatFold sum{};
    std::array<int, kPhases> count{};
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const double beats = (static_cast<double>(k) - firstBeat) / period;
        const auto phase = static_cast<std::size_t>(
            std::clamp(static_cast<int>((beats - std::floor(beats)) * kPhases), 0, kPhases - 1));
        sum[phase] += curve[k];
        ++count[phase];
    }
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = count[i] > 0 ? sum[i] / count[i] : 0;
    return sum;
}

double BeatSalience(const std::vector<double>& curve, double period, double firstBeat) {
    if (curve.empty() || !(period >= 1)) return 0;
    const double song = FoldedPeak(curve, period, firstBeat);
    // Several shuffles, fixed seeds: the same song always gets the same figure.
    constexpr int kShuffles = 4;
    std::vector<double> shuffled(curve);
    double chance = 0;
    for (int s = 0; s < kShuffles; ++s) {
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1234 + s));
        chance = std::max(chance, FoldedPeak(shuffled, period, firstBeat));
    }
    return chance < 1 ? std::clamp((song - chance) / (1 - chance), 0.0, 1.0) : 0;
}
