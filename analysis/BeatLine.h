// A straight line through some of a song's beats by least squares over their beat numbers,
// measured from one beat: where that beat would lie were the tempo steady around it, and the
// period there. Which beats to take is the caller's.
#pragma once

#include <cstddef>
#include <vector>

struct BeatLine {
    double at;     // seconds, at beat `from`
    double slope;  // seconds a beat

    double AtBeat(long from, long j) const { return at + slope * static_cast<double>(j - from); }
};

// `beats` in seconds; `numbers` the beats to fit (at least two, not all one), `from` the one
// the line is measured from.
inline BeatLine LineThroughBeats(const std::vector<double>& beats, const std::vector<long>& numbers,
                                 long from) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (long j : numbers) {
        const double x = static_cast<double>(j - from), y = beats[static_cast<std::size_t>(j)];
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return {(sy - slope * sx) / n, slope};
}
