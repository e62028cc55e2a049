// A source whose every second holds another tone (300 + 100k Hz in second k, its phase running
// on across the changes), with a little noise so that no stretch of it repeats another, as a
// tone alone does a period apart: what a loop over some of its seconds plays is told by its tones
// and found again sample for sample.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "tests/support/SoundSamples.h"

inline constexpr double kSecondTonesLevel = 12000;

inline Sound SecondTones(int seconds) {
    constexpr int rate = 44100;
    Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, {}};
    double phase = 0;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-100, 100);
    for (int64_t i = 0; i < int64_t{seconds} * rate; ++i) {
        phase += 2 * M_PI * (300.0 + 100.0 * static_cast<double>(i / rate)) / rate;
        const double tone = std::round(kSecondTonesLevel * std::sin(phase) + noise(random));
        for (int c = 0; c < 2; ++c) sound.samples.push_back(tone);
    }
    return sound;
}
