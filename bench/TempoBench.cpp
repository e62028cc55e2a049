// The tempo detection against songs of known tempo made here: per pattern its truth, the
// estimate, the error and the confidence, then the shares within 0.02 BPM, within 0.5 % (or off
// by octaves only) and octave-right, and the time for a 10-minute song.
//   tempo_bench FOLDER
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/DetectTempo.h"
#include "bench/SilentSink.h"
#include "tests/support/SongMaker.h"

namespace {

struct Case {
    std::string name;
    SongPattern pattern;
};

// The tempo the detection is to give: the truth with its octave inside 70 to 180 BPM.
double InsideOctaves(double bpm) {
    while (bpm < 70) bpm *= 2;
    while (bpm > 180) bpm /= 2;
    // Both ends of the range are kept: 60 becomes 120, 196.3 becomes 98.15 and 180 stays 180.
    // Doubling a tempo below 70 ends below 140, so the second loop never undoes the first. The
    // argument must be above zero, since doubling zero would never end the first loop.
    return bpm;
}

// The tolerance is 0.5 % of the shifted tempo, not of the expected one: with 120 expected, an
// estimate near 60 may be off by 0.3 and one near 240 by 1.2. Factor 1 is in the list, so an
// estimate in the right octave passes too.
bool OffByOctavesOnly(double estimate, double expected) {
    for (double factor : {0.25, 0.5, 1.0, 2.0, 4.0})
        if (std::fabs(estimate - expected * factor) <= 0.005 * expected * factor) return true;
    return false;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const double tempi[] = {60,     72.5, 84,  90,     95.5,  100,   105.25, 110, 115,
                            118.5,  120,  122, 123.45, 124,   125,   126.5,  128, 130,
                            132.75, 135,  138, 140,    145.2, 150,   155,    160, 165.5,
                            170,    174,  180, 185,    190,   196.3, 200};
    // Picks both the length and the pattern, so a tempo inserted into the list changes the songs
    // of those after it.
    int i = 0;
    for (double bpm : tempi) {
        // The lengths jump about instead of growing with the tempo: index 8 gives 30 + 296 = 326
        // s, index 9 gives 30 + 333 % 330 = 33 s.
        SongPattern p{bpm, 30.0 + (i * 37) % 330};  // 30 s to 6 min
        std::string name;
        switch (i % 6) {
            case 0:
                name = "straight";
                break;
            case 1:
                p.bass = true;
                p.swing = 0.33;
                name = "swing+bass";
                break;
            case 2:
                p.noise = 0.03;
                p.bass = true;
                name = "noise+bass";
                break;
            case 3:
                p.introSeconds = 12;
                p.hihat = false;
                name = "silent intro, no hi-hat";
                break;
            case 4:
                p.introSeconds = 16;
                p.beatlessIntro = true;
                p.bass = true;
                name = "beatless intro";
                break;
            default:
                p.snare = false;
                p.swing = 0.2;
                p.noise = 0.01;
                name = "kick+hat, swing";
                break;
        }
        cases.push_back({name, p});
        ++i;
    }
    // Fewer instruments, more noise.
    for (double bpm : {99.9, 127.0, 142.857, 171.0, 88.8, 133.33}) {
        SongPattern p{bpm, 60};
        p.hihat = false;
        p.bass = true;
        p.noise = 0.05;
        cases.push_back({"kick+snare+bass, noise 5 %", p});
    }
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Each song overwrites the one before at this path, so a case must be written and detected
    // before the next is made.
    const std::string song = std::string(argv[1]) + "/song.wav";
    SilentSink sink;
    // Refused songs stay in the total, so they lower the three shares just as wrong estimates do.
    int total = 0, within002 = 0, within05 = 0, octaveRight = 0, refused = 0;
    std::printf("%-28s %8s %6s %9s %9s %9s %6s\n", "pattern", "truth", "length", "expected",
                "estimate", "error", "conf");
    for (const Case& c : Cases()) {
        WriteSound(song, MakeSong(c.pattern));
        const double expected = InsideOctaves(c.pattern.bpm);
        ++total;
        try {
            const TempoEstimate e = DetectTempo(song, sink);
            const double error = e.bpm - expected;
            // Each comparison adds 0 or 1. With 120 expected, 120.01 counts in all three, 120.5
            // only in the two 0.5 % shares, and 60.1 only in the one that forgives octaves.
            within002 += std::fabs(error) <= 0.02;
            within05 += OffByOctavesOnly(e.bpm, expected);
            octaveRight += std::fabs(error) <= 0.005 * expected;
            std::printf("%-28s %8.3f %5.0fs %9.3f %9.3f %+9.4f %6.3f\n", c.name.c_str(),
                        c.pattern.bpm, c.pattern.introSeconds + c.pattern.seconds, expected, e.bpm,
                        error, e.confidence);
        } catch (const std::exception& error) {
            ++refused;
            std::printf("%-28s %8.3f %5.0fs %9.3f  refused: %s\n", c.name.c_str(), c.pattern.bpm,
                        c.pattern.introSeconds + c.pattern.seconds, expected, error.what());
        }
    }
    std::printf(
        "\n%d patterns: %.1f %% within 0.02 BPM, %.1f %% within 0.5 %% or off by octaves "
        "only, %.1f %% octave-right, %d refused\n",
        total, 100.0 * within002 / total, 100.0 * within05 / total, 100.0 * octaveRight / total,
        refused);

    SongPattern tenMinutes{126, 600};
    tenMinutes.bass = true;
    WriteSound(song, MakeSong(tenMinutes));
    // Started only once the song is made and written, so the time covers DetectTempo alone.
    const auto start = std::chrono::steady_clock::now();
    const TempoEstimate e = DetectTempo(song, sink);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("10-minute song (44.1 kHz mono WAV): %.3f BPM in %.2f s (goal: under 2 s)\n", e.bpm,
                took.count());
    return 0;
}
