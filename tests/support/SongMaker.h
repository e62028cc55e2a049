// Songs of known tempo for the tempo detection's tests and benchmark, drawn sample by sample:
// kick, snare, hi-hat and bass line on a straight grid (the off-beat eighths moved by the swing),
// with noise and a silent or beatless intro as asked.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/SoundSamples.h"

struct SongPattern {
    double bpm;
    double seconds;  // of beats, after the intro
    bool kick = true;
    bool snare = true;  // on beats 2 and 4
    bool hihat = true;  // on every eighth
    bool bass = false;  // a line of eighths
    double swing = 0;   // share of an eighth by which off-beats come late (0 to 0.5)
    double noise = 0;   // level of white noise throughout, full scale 1
    double introSeconds = 0;
    bool beatlessIntro = false;  // a held chord instead of silence
    int rate = 44100;
};

inline Sound MakeSong(const SongPattern& p) {
    const auto frames = static_cast<int64_t>((p.introSeconds + p.seconds) * p.rate);
    std::vector<double> mix(static_cast<std::size_t>(frames), 0.0);
    std::mt19937 random(static_cast<unsigned>(p.bpm * 1000 + p.seconds));
    std::normal_distribution<double> white(0, 1);
    const double beat = 60 / p.bpm;
    auto add = [&](double at, double length, auto voice) {
        const auto start = static_cast<int64_t>(std::llround(at * p.rate));
        const auto count = static_cast<int64_t>(length * p.rate);
        for (int64_t i = 0; i < count && start + i < frames; ++i)
            if (start + i >= 0)
                mix[static_cast<std::size_t>(start + i)] += voice(double(i) / p.rate);
    };
    const auto kick = [](double t) {
        return 0.8 * std::sin(2 * M_PI * (50 * t + 100 * (1 - std::exp(-t * 30)) / 30)) *
               std::exp(-t * 18);
    };
    const auto snare = [&](double t) {
        return (0.35 * white(random) + 0.25 * std::sin(2 * M_PI * 190 * t)) * std::exp(-t * 25);
    };
    const auto hat = [&](double t) { return 0.12 * white(random) * std::exp(-t * 120); };
    const double bassNotes[] = {55, 55, 65.4, 73.4, 55, 82.4, 73.4, 65.4};
    const auto beats = static_cast<int64_t>(p.seconds / beat);
    for (int64_t b = 0; b < beats; ++b) {
        const double at = p.introSeconds + static_cast<double>(b) * beat;
        if (p.kick) add(at, 0.3, kick);
        if (p.snare && b % 2 == 1) add(at, 0.2, snare);
        for (int half = 0; half < 2; ++half) {
            const double eighth = at + (half == 0 ? 0 : (0.5 + p.swing / 2) * beat);
            if (p.hihat) add(eighth, 0.05, hat);
            if (p.bass) {
                const double f = bassNotes[(b * 2 + half) % 8];
                add(eighth, beat * 0.45,
                    [f](double t) { return 0.25 * std::sin(2 * M_PI * f * t) * std::exp(-t * 4); });
            }
        }
    }
    if (p.beatlessIntro)
        add(0, p.introSeconds, [](double t) {
            return 0.1 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) +
                          std::sin(2 * M_PI * 329.6 * t));
        });
    if (p.noise > 0)
        for (double& s : mix) s += p.noise * white(random);
    Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, p.rate, {}};
    sound.samples.reserve(mix.size());
    for (double s : mix) sound.samples.push_back(std::lrint(std::clamp(s, -1.0, 1.0) * 32767));
    return sound;
}
