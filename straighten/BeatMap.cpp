#include "straighten/BeatMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/BeatLine.h"

namespace {

constexpr int kSteadinessReach = 2;  // beats either side, smoothed before steadiness is judged

// Each beat moved onto a line fitted through it and its `reach` neighbours on either side (by
// least squares over beat numbers): the tempo's drift stays, the jitter of single beats goes.
std::vector<double> Smoothed(const std::vector<double>& beats, int reach) {
    if (reach <= 0) return beats;
    const auto count = static_cast<long>(beats.size());
    std::vector<double> smooth;
    for (long i = 0; i < count; ++i) {
        std::vector<long> around;
        for (long j = std::max(0L, i - reach); j <= std::min(count - 1, i + reach); ++j)
            around.push_back(j);
        smooth.push_back(LineThroughBeats(beats, around, i).at);
    }
    return smooth;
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
    Gridded result{{}, sourceEnd, leadIn + period * static_cast<double>(last) + tail, period};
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
    // A song already steady to within 3 ms, the few ms that its beats are found off by smoothed
    // away, needs no map at all: the plain stretch then.
    const Gridded steady =
        OnTheGrid(Smoothed(beats, kSteadinessReach), sampleRate, sourceFrames, targetTempo);
    if (Thinned(steady.map, EndOf(steady, sampleRate), 0.003 * sampleRate).empty())
        return {{}, steady.sourceEnd / steady.outputEnd, 60 / steady.period};
    // Else only the entries that a line between their neighbours misses by a millisecond.
    const Gridded g =
        OnTheGrid(Smoothed(beats, smoothingBeats), sampleRate, sourceFrames, targetTempo);
    return {Thinned(g.map, EndOf(g, sampleRate), 0.001 * sampleRate), g.sourceEnd / g.outputEnd,
            60 / g.period};
}
