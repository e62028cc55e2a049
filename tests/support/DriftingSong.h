// Songs whose tempo drifts, with every true beat marked where the beat tracker cannot hear it:
// the left channel holds the band (kick on every beat, snare on 2 and 4, hats on the eighths, a
// bass line and a held chord with a 440 Hz tone in it), the right channel a 2 ms tick at 9 kHz,
// -30 dB, on each beat and nothing else, so that the stretcher, which takes the channels apart,
// moves the ticks as it moves the band without the band blurring them. The beats move from one
// interval to another over the song, each off by a few ms of human jitter. MarkersIn finds the
// ticks again in a copy, to a fraction of a millisecond.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/SoundSamples.h"

struct Drift {
    double firstInterval = 0.5;  // seconds a beat, at the start
    double lastInterval = 0.46;  // at the end
    double seconds = 60;         // of beats
    double jitter = 0.003;       // seconds, standard deviation
    double leadIn = 0.8;         // seconds of the held chord before the first beat
    unsigned seed = 1;
};

// The true beat times of `d`, in seconds.
inline std::vector<double> DriftingBeats(const Drift& d) {
    std::mt19937 random(d.seed);
    std::normal_distribution<double> jitter(0, d.jitter);
    std::vector<double> beats;
    double at = d.leadIn;
    while (at < d.leadIn + d.seconds) {
        beats.push_back(at + (beats.empty() ? 0 : jitter(random)));
        const double share = (at - d.leadIn) / d.seconds;
        at += d.firstInterval + (d.lastInterval - d.firstInterval) * share;
    }
    return beats;
}

inline constexpr double kMarkerHz = 9000;

// Any band (mono, full scale 1) with its true beats marked: the band on the left, the ticks on
// the right, as 16-bit stereo WAV samples.
inline Sound Marked(const std::vector<double>& band, int rate, const std::vector<double>& beats) {
    std::vector<double> ticks(band.size(), 0.0);
    const auto tickFrames = static_cast<int64_t>(0.002 * rate);
    for (double at : beats) {
        const auto start = static_cast<int64_t>(std::llround(at * rate));
        for (int64_t i = 0; i < tickFrames; ++i)
            if (start + i >= 0 && start + i < static_cast<int64_t>(band.size())) {
                const double t = static_cast<double>(i) / rate;
                ticks[static_cast<std::size_t>(start + i)] =
                    0.0316 * std::sin(2 * M_PI * kMarkerHz * t) * std::sin(M_PI * t / 0.002);
            }
    }
    Sound song{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, {}};
    for (std::size_t i = 0; i < band.size(); ++i) {
        song.samples.push_back(std::round(std::clamp(band[i], -1.0, 1.0) * 32767));
        song.samples.push_back(std::round(ticks[i] * 32767));
    }
    return song;
}

// How the band plays around the beats: each part's hits scattered around the pulse on their own
// (a drummer's feel; the markers stay on the pulse), and a break without drums and bass (the
// chord goes on; no markers there, since no beat is heard).
struct Playing {
    double scatter = 0;  // seconds, standard deviation
    double breakFrom = 0, breakTo = 0;
};

// 16-bit stereo WAV samples at 44.1 kHz, two seconds after the last beat.
inline Sound DriftingSong(const std::vector<double>& beats, const Playing& playing = {}) {
    const int rate = 44100;
    const auto frames = static_cast<int64_t>((beats.back() + 2) * rate);
    std::vector<double> band(static_cast<std::size_t>(frames), 0.0);
    std::mt19937 random(7);
    std::normal_distribution<double> white(0, 1);
    const auto add = [&](std::vector<double>& into, double at, double length, auto voice) {
        const auto start = static_cast<int64_t>(std::llround(at * rate));
        for (int64_t i = 0; i < static_cast<int64_t>(length * rate) && start + i < frames; ++i)
            if (start + i >= 0)
                into[static_cast<std::size_t>(start + i)] += voice(double(i) / rate);
    };
    for (int64_t i = 0; i < frames; ++i) {  // the held chord
        const double t = double(i) / rate;
        band[static_cast<std::size_t>(i)] +=
            0.06 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 554.4 * t) +
                    std::sin(2 * M_PI * 659.3 * t));
    }
    const double bassNotes[] = {55, 55, 65.4, 73.4, 55, 82.4, 73.4, 65.4};
    std::mt19937 feel(11);
    std::normal_distribution<double> scatter(0, playing.scatter > 0 ? playing.scatter : 1);
    const auto played = [&](double at) { return playing.scatter > 0 ? at + scatter(feel) : at; };
    const auto inBreak = [&](double at) { return at >= playing.breakFrom && at < playing.breakTo; };
    std::vector<double> heard;
    for (std::size_t b = 0; b < beats.size(); ++b) {
        const double pulse = beats[b];
        const double next = b + 1 < beats.size() ? beats[b + 1] : pulse + (pulse - beats[b - 1]);
        if (inBreak(pulse)) continue;
        heard.push_back(pulse);
        const double at = played(pulse);
        add(band, at, 0.3, [](double t) {
            return 0.7 * std::sin(2 * M_PI * (50 * t + 100 * (1 - std::exp(-t * 30)) / 30)) *
                   std::exp(-t * 18);
        });
        if (b % 2 == 1)
            add(band, played(pulse), 0.2, [&](double t) {
                return (0.3 * white(random) + 0.2 * std::sin(2 * M_PI * 190 * t)) *
                       std::exp(-t * 25);
            });
        for (const double eighth : {pulse, (pulse + next) / 2}) {
            add(band, played(eighth), 0.05,
                [&](double t) { return 0.1 * white(random) * std::exp(-t * 120); });
            const double f = bassNotes[(b * 2 + (eighth > pulse)) % 8];
            add(band, played(eighth), (next - pulse) / 2, [f](double t) {
                return 0.15 * std::sin(2 * M_PI * f * t) * std::min(1.0, t * 200) *
                       std::exp(-t * 4);
            });
        }
    }
    return Marked(band, rate, heard);
}

// The ticks' times in seconds: where the right channel's 9 kHz energy peaks, at least 100 ms
// apart, each to a fraction of a millisecond (the energy's centre over the tick).
inline std::vector<double> MarkersIn(const Sound& sound) {
    const int rate = sound.rate;
    const int64_t frames = sound.frames();
    // 9 kHz demodulated: the channel times a 9 kHz carrier, averaged over 1 ms.
    std::vector<double> energy(static_cast<std::size_t>(frames), 0.0);
    const int window = rate / 1000;
    double re = 0, im = 0;
    std::vector<double> res(static_cast<std::size_t>(frames)), ims(res.size());
    for (int64_t i = 0; i < frames; ++i) {
        const auto d = static_cast<double>(sound.samples[static_cast<std::size_t>(2 * i + 1)]);
        const double phase = 2 * M_PI * kMarkerHz * static_cast<double>(i) / rate;
        res[static_cast<std::size_t>(i)] = d * std::cos(phase);
        ims[static_cast<std::size_t>(i)] = d * std::sin(phase);
        re += res[static_cast<std::size_t>(i)];
        im += ims[static_cast<std::size_t>(i)];
        if (i >= window) {
            re -= res[static_cast<std::size_t>(i - window)];
            im -= ims[static_cast<std::size_t>(i - window)];
        }
        energy[static_cast<std::size_t>(i)] = re * re + im * im;
    }
    // The peaks (the largest within 50 ms either side) above a thirtieth of the loudest: the
    // ticks differ by a few dB after a stretch, what it smears between them stays far below.
    const auto reach = static_cast<int64_t>(0.05 * rate);
    const double least = *std::max_element(energy.begin(), energy.end()) / 30;
    std::vector<int64_t> peaks;
    for (int64_t i = 0; i < frames; ++i) {
        const double e = energy[static_cast<std::size_t>(i)];
        if (e < least) continue;
        bool highest = true;
        for (int64_t j = std::max<int64_t>(0, i - reach);
             highest && j < std::min(frames, i + reach); ++j)
            highest = energy[static_cast<std::size_t>(j)] < e ||
                      (energy[static_cast<std::size_t>(j)] == e && j >= i);
        if (highest) peaks.push_back(i);
    }
    std::vector<double> markers;
    for (int64_t p : peaks) {
        // The tick's centre: the energy's over 2 ms around the peak, less the window's lag.
        double sum = 0, weighted = 0;
        for (int64_t j = std::max<int64_t>(0, p - window * 2); j < std::min(frames, p + window * 2);
             ++j) {
            const double e = energy[static_cast<std::size_t>(j)];
            sum += e;
            weighted += e * static_cast<double>(j);
        }
        markers.push_back((weighted / sum - window / 2.0) / rate);
    }
    return markers;
}
