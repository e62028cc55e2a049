// What a test hears in a sound: the strength of a frequency in one channel (a Hann-windowed
// discrete Fourier sum over a stretch from the middle of the sound), the strongest frequency near
// a guess to a hundredth of a hertz, the level (RMS) of a channel, and of a stereo recording the
// stretch where something sounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/SoundSamples.h"

// Samples at full scale 1, whatever the file's units.
inline std::vector<double> ChannelOf(const Sound& sound, int channel) {
    const int bits = IntegerBits(sound.format);
    const double unit = bits > 0 ? std::ldexp(1.0, bits - 1) : 1.0;
    std::vector<double> samples;
    for (int64_t i = 0; i < sound.frames(); ++i)
        samples.push_back(
            static_cast<double>(
                sound.samples[static_cast<std::size_t>(i * sound.channels + channel)]) /
            unit);
    return samples;
}

inline double Strength(const std::vector<double>& samples, int rate, double frequency) {
    const std::size_t length = std::min<std::size_t>(samples.size() / 2, 16384);
    const std::size_t start = (samples.size() - length) / 2;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(length));
        const double phase = 2 * M_PI * frequency * double(i) / rate;
        re += samples[start + i] * window * std::cos(phase);
        im -= samples[start + i] * window * std::sin(phase);
    }
    return std::hypot(re, im) / double(length) * 4;  // a sine of amplitude a gives about a
}

// The strongest frequency within `reach` hertz of `guess`.
inline double PeakNear(const std::vector<double>& samples, int rate, double guess,
                       double reach = 40) {
    double best = guess;
    for (double step : {1.0, 0.1, 0.01}) {
        const double from = best - (step == 1.0 ? reach : step * 10);
        const double to = best + (step == 1.0 ? reach : step * 10);
        double strongest = -1;
        for (double f = from; f <= to; f += step)
            if (const double s = Strength(samples, rate, f); s > strongest) {
                strongest = s;
                best = f;
            }
    }
    return best;
}

inline double Level(const std::vector<double>& samples) {
    double sum = 0;
    for (double s : samples) sum += s * s;
    return std::sqrt(sum / double(samples.size()));
}

inline double Decibels(double ratio) { return 20 * std::log10(ratio); }

// Sines of the given frequencies and amplitude a each, one list per channel, `seconds` long.
inline Sound Tones(int format, int rate, double seconds,
                   const std::vector<std::vector<double>>& channels, double a = 0.2) {
    const int bits = IntegerBits(format);
    const double unit = bits > 0 ? std::ldexp(1.0, bits - 1) - 1 : 1.0;
    Sound sound{format, static_cast<int>(channels.size()), rate, {}};
    const auto frames = static_cast<int64_t>(seconds * rate);
    for (int64_t i = 0; i < frames; ++i)
        for (const auto& frequencies : channels) {
            double s = 0;
            for (double f : frequencies) s += a * std::sin(2 * M_PI * f * double(i) / rate);
            sound.samples.push_back(bits > 0 ? std::round(s * unit) : s);
        }
    return sound;
}

// The recorded stretch where something sounds, as a sound of its own.
inline Sound Sounding(const std::vector<int16_t>& recorded) {
    std::size_t first = recorded.size(), last = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i)
        if (std::abs(recorded[i]) > 2000) {
            first = std::min(first, i);
            last = i;
        }
    Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {}};
    if (first < last)
        sound.samples.assign(recorded.begin() + (first & ~1u), recorded.begin() + last + 1);
    if (sound.samples.size() % 2) sound.samples.pop_back();
    return sound;
}
