// Clicks, as a test hears them: a tone of which one channel is always loud, so that a cut
// anywhere is a step, and the steepest step from one sample to the next in a recording of it.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/SoundSamples.h"

// Left a sine, right a cosine: one of the two is always loud, so that a cut anywhere is a step.
inline Sound Quadrature(double seconds) {
    Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {}};
    for (int64_t i = 0; i < static_cast<int64_t>(seconds * 44100); ++i) {
        const double phase = 2 * M_PI * 440 * static_cast<double>(i) / 44100;
        sound.samples.push_back(std::round(12000 * std::sin(phase)));
        sound.samples.push_back(std::round(12000 * std::cos(phase)));
    }
    return sound;
}
// The steepest the quadrature tone itself steps from one sample to the next.
inline const double kToneStep = 12000 * 2 * M_PI * 440 / 44100;

// Of a stereo recording, the steepest step in either channel, from 0.1 s after the sound begins
// (a song starts where it starts).
inline double SteepestStep(const std::vector<int16_t>& recorded) {
    std::size_t from = 0;
    while (from < recorded.size() && std::abs(recorded[from]) < 2000) ++from;
    double steepest = 0;
    for (std::size_t i = (from & ~std::size_t{1}) + 2 * 4410 + 2; i < recorded.size(); ++i)
        steepest = std::max(steepest, std::abs(double(recorded[i]) - double(recorded[i - 2])));
    return steepest;
}
