// A parabola through some of a song's beats by least squares over their beat numbers, read at
// one beat: where that beat would lie were the tempo to change evenly around it (a ramp bends a
// straight line by tens of ms within a few beats; a parabola follows it), and how far the beats
// fitted lie from it. Which beats to take is the caller's.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

struct BeatCurve {
    long from;        // the beat it is measured from
    double at;        // seconds, at that beat
    double slope;     // seconds a beat there
    double bend;      // seconds a beat squared
    double residual;  // root mean square distance of the fitted beats, seconds

    double AtBeat(long j) const {
        const double x = static_cast<double>(j - from);
        return at + slope * x + bend * x * x;
    }
};

// `beats` in seconds; `numbers` the beats to fit (at least four, not all one), `at` the one the
// curve is measured from.
inline BeatCurve CurveThroughBeats(const std::vector<double>& beats,
                                   const std::vector<long>& numbers, long at) {
    // Centred on `at` and on the beats' mean time, the normal equations stay well conditioned
    // however long the song.
    double mean = 0;
    for (long j : numbers) mean += beats[static_cast<std::size_t>(j)];
    mean /= static_cast<double>(numbers.size());
    double s[5] = {}, r[3] = {};
    for (long j : numbers) {
        const double x = static_cast<double>(j - at), y = beats[static_cast<std::size_t>(j)] - mean;
        double power = 1;
        for (int k = 0; k < 5; ++k, power *= x) {
            s[k] += power;
            if (k < 3) r[k] += power * y;
        }
    }
    // Cramer's rule on the 3 x 3 system [s0 s1 s2; s1 s2 s3; s2 s3 s4] c = r.
    const auto det = [](double a, double b, double c, double d, double e, double f, double g,
                        double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double whole = det(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    const double c0 = det(r[0], s[1], s[2], r[1], s[2], s[3], r[2], s[3], s[4]) / whole;
    const double c1 = det(s[0], r[0], s[2], s[1], r[1], s[3], s[2], r[2], s[4]) / whole;
    const double c2 = det(s[0], s[1], r[0], s[1], s[2], r[1], s[2], s[3], r[2]) / whole;
    double squares = 0;
    for (long j : numbers) {
        const double x = static_cast<double>(j - at);
        const double off = beats[static_cast<std::size_t>(j)] - mean - (c0 + c1 * x + c2 * x * x);
        squares += off * off;
    }
    return {at, mean + c0, c1, c2, std::sqrt(squares / static_cast<double>(numbers.size()))};
}
