#include "straighten/BeatMap.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "analysis/BeatCurve.h"
#include "analysis/NthSmallest.h"

namespace {

constexpr long kSteadinessReach = 8;  // beats either side, averaged before steadiness is judged
constexpr double kSteady = 0.010;     // seconds: the pulse that far from one straight line at most
constexpr double kBent = 1.5;         // times the song's typical misfit: a window over a corner

struct Line {
    double at0, slope;  // seconds at beat 0, seconds a beat
};

// The straight line through all beats, by least squares over their numbers.
Line ThroughAll(const std::vector<double>& beats) {
    const double n = static_cast<double>(beats.size()), middle = (n - 1) / 2;
    double mean = 0;
    for (double b : beats) mean += b;
    mean /= n;
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const double x = static_cast<double>(i) - middle;
        sxx += x * x;
        sxy += x * (beats[i] - mean);
    }
    const double slope = sxy / sxx;
    return {mean - slope * middle, slope};
}

// Whether the song keeps one tempo as a listener hears it: its beats, averaged over
// kSteadinessReach on either side (what a player pushes and lags cancels out there), within
// kSteady of one straight line.
bool Steady(const std::vector<double>& beats, const Line& line) {
    const auto count = static_cast<long>(beats.size());
    std::vector<double> sums{0};
    for (long i = 0; i < count; ++i)
        sums.push_back(sums.back() + beats[static_cast<std::size_t>(i)] - line.at0 -
                       line.slope * static_cast<double>(i));
    for (long i = 0; i < count; ++i) {
        const long from = std::max(0L, i - kSteadinessReach);
        const long to = std::min(count, i + kSteadinessReach + 1);
        const double mean =
            (sums[static_cast<std::size_t>(to)] - sums[static_cast<std::size_t>(from)]) /
            static_cast<double>(to - from);
        if (std::fabs(mean) > kSteady) return false;
    }
    return true;
}

// The song's pulse at each beat: a parabola through it and its `reach` neighbours on either
// side (the tempo's ramps stay, a player's push and lag go). Where that window spans a corner
// (a new tempo at a section's start), its parabola misfits more than kBent times the song's
// typical one; the window of the same length that ends or starts at the beat, whichever fits
// better, is taken there, so that the corner stays sharp.
std::vector<double> Pulse(const std::vector<double>& beats, long reach) {
    const auto count = static_cast<long>(beats.size());
    if (reach <= 0 || count < 4) return beats;
    const auto through = [&](long i, long from, long to) -> std::optional<BeatCurve> {
        std::vector<long> numbers;
        for (long j = std::max(0L, from); j <= std::min(count - 1, to); ++j) numbers.push_back(j);
        if (numbers.size() < 4) return std::nullopt;
        return CurveThroughBeats(beats, numbers, i);
    };
    std::vector<BeatCurve> centred;
    std::vector<double> misfits;
    for (long i = 0; i < count; ++i) {
        centred.push_back(*through(i, i - reach, i + reach));
        misfits.push_back(centred.back().residual);
    }
    const double typical = NthSmallest(misfits, misfits.size() / 2);
    std::vector<double> pulse;
    for (long i = 0; i < count; ++i) {
        BeatCurve best = centred[static_cast<std::size_t>(i)];
        if (best.residual > kBent * typical)
            for (const auto side : {through(i, i - 2 * reach, i), through(i, i, i + 2 * reach)})
                if (side && side->residual < best.residual) best = *side;
        pulse.push_back(best.at);
    }
    return pulse;
}

// The map with the entries left out that lie within `tolerance` frames of the line between the
// entries kept around them: a steady stretch needs none, and the stretcher lands where a map
// sends it only to within a few ms, so every entry it needs not follow is one error fewer.
// The song's start and end count as entries there, without being kept.
TimeMap Thinned(const TimeMap& map, std::pair<std::size_t, std::size_t> end, double tolerance) {
    std::vector<std::pair<std::size_t, std::size_t>> points{{0, 0}};
    points.insert(points.end(), map.begin(), map.end());
    points.push_back(end);
    TimeMap kept;
    const auto offLine = [&](std::size_t from, std::size_t to) {
        const double x0 = static_cast<double>(points[from].first);
        const double y0 = static_cast<double>(points[from].second);
        const double slope = (static_cast<double>(points[to].second) - y0) /
                             (static_cast<double>(points[to].first) - x0);
        for (std::size_t k = from + 1; k < to; ++k) {
            const double expected = y0 + slope * (static_cast<double>(points[k].first) - x0);
            if (std::fabs(static_cast<double>(points[k].second) - expected) > tolerance)
                return true;
        }
        return false;
    };
    std::size_t anchor = 0;
    for (std::size_t i = 2; i < points.size(); ++i)
        if (offLine(anchor, i)) {
            anchor = i - 1;
            kept.insert(points[anchor]);
        }
    return kept;
}

// The beats' source frames and their places on the grid from the first beat on, the lead-in at
// the first interval's rate, the tail at the last one's.
struct Gridded {
    TimeMap map;
    double sourceEnd, outputEnd;  // seconds
    double period;
    double firstBeat;  // seconds in the output
};

Gridded OnTheGrid(const std::vector<double>& at, int sampleRate, int64_t sourceFrames,
                  std::optional<double> targetTempo) {
    const std::size_t last = at.size() - 1;
    const double rate = sampleRate;
    const double songPeriod = (at[last] - at[0]) / static_cast<double>(last);
    const double period = targetTempo ? 60 / *targetTempo : songPeriod;
    const double leadIn = at[0] * period / (at[1] - at[0]);
    const double sourceEnd = static_cast<double>(sourceFrames) / rate;
    const double tail = std::max(0.0, sourceEnd - at[last]) * period / (at[last] - at[last - 1]);
    Gridded result{
        {}, sourceEnd, leadIn + period * static_cast<double>(last) + tail, period, leadIn};
    for (std::size_t i = 0; i <= last; ++i) {
        const auto from = static_cast<std::size_t>(std::llround(at[i] * rate));
        if (from == 0 || static_cast<int64_t>(from) >= sourceFrames) continue;
        const double to = leadIn + period * static_cast<double>(i);
        result.map[from] = static_cast<std::size_t>(std::llround(to * rate));
    }
    return result;
}

std::pair<std::size_t, std::size_t> EndOf(const Gridded& g, int sampleRate) {
    return {static_cast<std::size_t>(std::llround(g.sourceEnd * sampleRate)),
            static_cast<std::size_t>(std::llround(g.outputEnd * sampleRate))};
}

}  // namespace

BeatMap MapBeats(const std::vector<double>& beats, int sampleRate, int64_t sourceFrames,
                 std::optional<double> targetTempo, int smoothingBeats) {
    // A steady song needs no map at all: the plain stretch at the ratio of its tempo to the
    // target, the copy the pitch-keeping path would make.
    const Line line = ThroughAll(beats);
    if (Steady(beats, line)) {
        const double period = targetTempo ? 60 / *targetTempo : line.slope;
        const double speed = line.slope / period;
        return {{}, speed, 60 / period, beats.front() / speed, beats.back() / speed};
    }
    // Else the pulse onto the grid, with only the entries that a line between their neighbours
    // misses by a millisecond.
    const Gridded g =
        OnTheGrid(Pulse(beats, smoothingBeats), sampleRate, sourceFrames, targetTempo);
    return {Thinned(g.map, EndOf(g, sampleRate), 0.001 * sampleRate), g.sourceEnd / g.outputEnd,
            60 / g.period, g.firstBeat,
            g.firstBeat + g.period * static_cast<double>(beats.size() - 1)};
}
