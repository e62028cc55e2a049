// The pitch-keeping path's quality as a table: tones and a chord at three tempo ratios (their
// frequency kept against the speed change's, and their level), two channels' separation, a drum
// loop's tempo and beat positions after 120 -> 150, and the frame count for each layout.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "analysis/DetectTempo.h"
#include "bench/SilentSink.h"
#include "converter/ConvertWaveTempo.h"
#include "tests/support/SongMaker.h"
#include "tests/support/ToneAnalysis.h"

namespace {

// Set once at the start of main, before the first conversion; Converted and the tempo detection
// both build their file paths from it.
std::string folder;

// Goes through real files: the source is written as in.wav, converted to out.wav and read back.
// Each call overwrites both, so out.wav holds the latest conversion only, while the returned Sound
// stays valid.
Sound Converted(const Sound& source, double from, double to, Pitch pitch) {
    WriteSound(folder + "/in.wav", source);
    SilentSink sink;
    ConvertWaveTempo(folder + "/in.wav", folder + "/out.wav", from, to, sink, pitch);
    return ReadSound(folder + "/out.wav");
}

// The time in seconds of the first sample, within 0.1 s either side of `at`, that reaches half the
// loudest one there. With a peak of 8000 that is the first sample of 4000 or more, so a change of
// overall level doesn't move the result. A window past the end of the samples gives `at` itself.
double OnsetNear(const std::vector<double>& samples, int rate, double at) {
    // Clamped at zero because a negative time can't be cast to an unsigned index.
    const auto from = static_cast<std::size_t>(std::max(0.0, at - 0.1) * rate);
    const auto to = std::min(samples.size(), static_cast<std::size_t>((at + 0.1) * rate));
    double loudest = 0;
    for (std::size_t i = from; i < to; ++i) loudest = std::max(loudest, std::abs(samples[i]));
    for (std::size_t i = from; i < to; ++i)
        if (std::abs(samples[i]) >= loudest / 2) return double(i) / rate;
    return at;
}

}  // namespace

int main() {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/tempolot-quality-XXXXXX";
    folder = mkdtemp(pattern);
    constexpr int kWave16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

    std::printf("%-22s %6s %12s %12s %12s %9s\n", "source", "ratio", "kept Hz", "speed Hz",
                "wanted Hz", "level dB");
    const std::vector<double> chord{261.63, 329.63, 392.0};
    for (double ratio : {0.8, 1.25, 1.5}) {
        const Sound sine = Tones(kWave16, 44100, 3, {{440}});
        const Sound kept = Converted(sine, 100, 100 * ratio, Pitch::kKept);
        const Sound sped = Converted(sine, 100, 100 * ratio, Pitch::kFollowsTempo);
        // At ratio 1.25 the kept tone should stay at 440 Hz while the plain speed change moves it
        // to 550 Hz; each is looked for near its own expected place. A level of 0 dB means as loud
        // as the source.
        std::printf("%-22s %6.2f %12.2f %12.2f %12.2f %+9.2f\n", "sine 440 Hz", ratio,
                    PeakNear(ChannelOf(kept, 0), 44100, 440),
                    PeakNear(ChannelOf(sped, 0), 44100, 440 * ratio), 440.0,
                    Decibels(Level(ChannelOf(kept, 0)) / Level(ChannelOf(sine, 0))));
        const Sound notes = Tones(kWave16, 44100, 3, {chord}, 0.15);
        const Sound keptChord = Converted(notes, 100, 100 * ratio, Pitch::kKept);
        for (double f : chord)
            std::printf("%-22s %6.2f %12.2f %12s %12.2f %+9.2f\n", "chord note", ratio,
                        PeakNear(ChannelOf(keptChord, 0), 44100, f, 20), "", f,
                        Decibels(Level(ChannelOf(keptChord, 0)) / Level(ChannelOf(notes, 0))));
    }

    const Sound apart = Converted(Tones(kWave16, 44100, 3, {{440}, {660}}), 100, 125, Pitch::kKept);
    const auto left = ChannelOf(apart, 0), right = ChannelOf(apart, 1);
    // Each channel's leak is measured against its own tone, so a level change common to both tones
    // cancels out.
    std::printf(
        "\nchannels apart (440 Hz left, 660 Hz right, 1.25): other tone %.1f dB left, "
        "%.1f dB right (goal: at most -40)\n",
        Decibels(Strength(left, 44100, 660) / Strength(left, 44100, 440)),
        Decibels(Strength(right, 44100, 440) / Strength(right, 44100, 660)));

    SongPattern loop{120, 20};
    loop.hihat = false;
    const Sound source = MakeSong(loop);
    const Sound fast = Converted(source, 120, 150, Pitch::kKept);
    SilentSink sink;
    // Reads the out.wav left by the conversion just above; another call of Converted in between
    // would change what is measured.
    const TempoEstimate estimate = DetectTempo(folder + "/out.wav", sink);
    const auto before = ChannelOf(source, 0), after = ChannelOf(fast, 0);
    double worst = 0;
    for (int beat = 1; beat < 38; ++beat) {
        // The onset is measured in the source rather than taken as the beat's nominal time, so a
        // delay in the drum's attack isn't counted as an error. Times shrink by 120 / 150 = 0.8:
        // an onset at 5.0 s is wanted at 4.0 s. The search window limits the error this can show
        // to about 100 ms.
        const double onset = OnsetNear(before, 44100, beat * 0.5);
        worst = std::max(worst, std::abs(OnsetNear(after, 44100, onset * 0.8) - onset * 0.8));
    }
    std::printf(
        "drum loop 120 -> 150: detected %.3f BPM (goal: 150 +- 0.05), onsets at most "
        "%.2f ms from their scaled places (goal: 5)\n",
        estimate.bpm, worst * 1000);

    std::printf("\n%-30s %10s %10s\n", "layout (ratio 1.25)", "frames", "wanted");
    const struct {
        const char* name;
        int channels, rate, format;
        double seconds;
    } layouts[] = {{"mono 16-bit 44.1 kHz", 1, 44100, kWave16, 2},
                   {"stereo 24-bit 48 kHz", 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
                   {"6 channels float 96 kHz", 6, 96000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
                   {"stereo, 50 frames", 2, 44100, kWave16, 50.0 / 44100}};
    for (const auto& l : layouts) {
        // One list of tones per channel: the length of this vector is what gives the sound its
        // channel count.
        std::vector<std::vector<double>> tones(static_cast<std::size_t>(l.channels), {440});
        const Sound in = Tones(l.format, l.rate, l.seconds, tones);
        const Sound out = Converted(in, 100, 125, Pitch::kKept);
        // 100 -> 125 leaves 4/5 of the frames, rounded down: 88200 become 70560, and 50 become 40.
        std::printf("%-30s %10lld %10lld\n", l.name, static_cast<long long>(out.frames()),
                    static_cast<long long>(in.frames() * 4 / 5));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
