#include "analysis/HeldTempo.h"

#include <algorithm>
#include <cmath>

#include "analysis/CurveAtBeat.h"
#include "analysis/NthSmallest.h"

namespace {

constexpr std::size_t kWindow = 16;  // beats
constexpr double kSameTempo = 0.015;
constexpr double kKeepsOne = 0.9;  // of the windows at the tempo held longest

// The period of beats at evenly spaced numbers, by least squares: a tracker's beats, each placed
// to its hop, measure it to a fraction of one over a stretch of tens of beats.
double PeriodThrough(const std::vector<double>& beats, std::size_t from, std::size_t to) {
    const double count = static_cast<double>(to - from);
    double meanN = 0, meanT = 0;
    for (std::size_t i = from; i < to; ++i) {
        meanN += static_cast<double>(i - from) / count;
        meanT += beats[i] / count;
    }
    double snn = 0, snt = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double n = static_cast<double>(i - from) - meanN;
        snn += n * n;
        snt += n * (beats[i] - meanT);
    }
    return snt / snn;
}

}  // namespace

std::optional<double> TempoHeldLongest(const std::vector<double>& beats,
                                       const std::vector<double>& curve, double hop) {
    if (beats.size() < 2 * kWindow) return std::nullopt;
    // Only where every beat is heard: through a pad or a beatless intro the tracker's beats
    // wander of their own.
    std::vector<double> values;
    for (double beat : beats) values.push_back(CurveAtBeat(curve, beat, hop));
    const double least = NthSmallest(values, values.size() / 2) / 3;
    std::vector<double> tempi(beats.size() - kWindow, 0.0);  // 0 where a beat is not heard
    for (std::size_t i = 0; i + kWindow < beats.size(); ++i)
        if (std::all_of(values.begin() + static_cast<std::ptrdiff_t>(i),
                        values.begin() + static_cast<std::ptrdiff_t>(i + kWindow + 1),
                        [&](double v) { return v >= least; }))
            tempi[i] = 60.0 * kWindow / (beats[i + kWindow] - beats[i]);
    std::vector<double> heard;
    for (double t : tempi)
        if (t > 0) heard.push_back(t);
    if (heard.size() < kWindow) return std::nullopt;
    const auto near = [](double a, double b) { return std::fabs(a - b) <= kSameTempo * b; };
    const auto within = [&](double t) {
        return std::count_if(heard.begin(), heard.end(),
                             [&](double other) { return near(other, t); });
    };
    std::vector<std::ptrdiff_t> counts;
    for (double t : heard) counts.push_back(within(t));
    const std::ptrdiff_t most = *std::max_element(counts.begin(), counts.end());
    // Through a ramp every tempo is held about as long as the next: of those held nearly as long
    // as the longest, the one amid the most tempi around it (each weighing less the farther off
    // it lies, up to 6 %).
    constexpr double kNearlyAsLong = 0.9, kAround = 0.06;
    double held = 0, mostAround = -1;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (static_cast<double>(counts[i]) < kNearlyAsLong * static_cast<double>(most)) continue;
        double around = 0;
        for (double other : heard)
            around += std::max(0.0, 1 - std::fabs(other - heard[i]) / (kAround * heard[i]));
        if (around > mostAround) {
            mostAround = around;
            held = heard[i];
        }
    }
    if (static_cast<double>(most) >= kKeepsOne * static_cast<double>(heard.size()))
        return std::nullopt;
    // The longest run of windows at that tempo, and the beats they span.
    std::size_t bestFrom = 0, bestTo = 0;
    for (std::size_t from = 0; from < tempi.size();) {
        std::size_t to = from;
        while (to < tempi.size() && near(tempi[to], held)) ++to;
        if (to - from > bestTo - bestFrom) {
            bestFrom = from;
            bestTo = to;
        }
        from = to + 1;
    }
    // The windows at either end of the run reach into the next tempo by up to half of theirs.
    if (bestTo - bestFrom < 2) return std::nullopt;
    return 60 / PeriodThrough(beats, bestFrom + kWindow / 2, bestTo + kWindow / 2);
}
