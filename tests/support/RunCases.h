// Runs of output frames for the tests of the vector forms: positions and steps that make exact
// ties, near-ties of long fractions, windows one vector load covers and gathers, and every tail
// length. Each stays inside one binade, its step on the binade's grid (OnGrid), so that every sum
// of position and steps is exact; none reads past input frame 20000.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct RunCase {
    double position, step;
    int64_t count;
};

inline std::vector<RunCase> RunCases() {
    return {
        {1024, 0.8, 1200},  // the two ratios of the benchmark
        {1024, 1.25, 800},
        {1024.5, 1, 1000},            // every frame an exact tie where the rise is odd
        {1024.5 + 0x1p-40, 1, 1000},  // a hair off one half: long fractions, near-ties
        {1024.5 - 0x1p-42, 1, 1000},
        {1024, 0.5 + 0x1p-40, 2000},  // near-ties drifting away
        {1024, 0.25, 4000},
        {8192, 1.75, 4000},  // around the widest step one vector load covers
        {8192, 2.0, 4000},
        {8192, 2 + 0x1p-30, 4000},
        {8192, 3.7, 2000},  // gathers
        {8192, 33.3, 240},
        {1100.3, 0.999999, 900},
        {3.25, 0.001, 700},  // a low binade: fractions of up to 51 bits
        {1024, 0.8, 0},      // empty, and every tail length
        {1024, 0.8, 1},
        {1024, 0.8, 2},
        {1024, 0.8, 3},
        {1024, 1.25, 5},
        {1024, 1.25, 7},
        {1024, 1.25, 9},
        {1024, 1.25, 15},
        {1024, 1.25, 17},
    };
}

// The case's step moved onto the grid of its position's binade.
inline RunCase OnGrid(const RunCase& run) {
    int exponent;
    std::frexp(run.position, &exponent);
    const double grid = std::ldexp(1.0, exponent - 53);
    return {run.position, std::round(run.step / grid) * grid, run.count};
}
