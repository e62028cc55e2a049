// Straightening measured on songs whose tempo drifts, with a marker on every true beat that the
// tracker cannot hear (tests/support/DriftingSong.h): for each song, before (the source) and
// after (the straightened copy, every beat on the grid and with the beats smoothed), the markers'
// deviation from a straight grid at the target tempo (median, 95th percentile, maximum, ms), the
// spread of the local tempo over 8-beat windows, the held 440 Hz tone's pitch, the length, the
// time per minute of song, and --detect's reading of the copy. Then a song at a steady tempo
// against the pitch-keeping path at the same ratio, marker by marker; and the speed against the
// pitch-keeping path plus the beat pass.
//   straighten_bench [--given-only] [--song NAME WAV BEATS TO]...   (bench/straighten renders
//   MIDI songs for it)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/DetectBeats.h"
#include "analysis/DetectTempo.h"
#include "bench/SilentSink.h"
#include "converter/ConvertWaveTempo.h"
#include "straighten/StraightenTempo.h"
#include "tests/support/DriftingSong.h"
#include "tests/support/ToneAnalysis.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct GridFit {
    double median, p95, max;  // ms
    double tempoSpread;       // BPM, largest less smallest over 8-beat windows; -1 for none
};

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// The markers against a straight grid at `tempo` (none: the best fitting one), each on the
// grid's nearest place, so that a marker missed or doubled moves no other.
GridFit FitToGrid(const std::vector<double>& markers, std::optional<double> tempo) {
    const std::size_t n = markers.size();
    double p = tempo ? 60 / *tempo : (markers.back() - markers.front()) / double(n - 1);
    std::vector<double> places;
    for (double m : markers) places.push_back(std::round((m - markers.front()) / p));
    if (!tempo) {  // the least-squares line through places and times
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sx += places[i];
            sy += markers[i];
            sxx += places[i] * places[i];
            sxy += places[i] * markers[i];
        }
        p = (double(n) * sxy - sx * sy) / (double(n) * sxx - sx * sx);
    }
    std::vector<double> offsets;
    for (std::size_t i = 0; i < n; ++i) offsets.push_back(markers[i] - p * places[i]);
    const double offset = Quantile(offsets, 0.5);
    std::vector<double> deviations;
    for (double o : offsets) deviations.push_back(std::fabs(o - offset) * 1000);
    double lowest = 1e9, highest = 0;
    for (std::size_t i = 0; i + 8 < n; ++i) {
        if (places[i + 8] - places[i] != 8) continue;
        const double tempo = 60 * 8 / (markers[i + 8] - markers[i]);
        lowest = std::min(lowest, tempo);
        highest = std::max(highest, tempo);
    }
    return {Quantile(deviations, 0.5), Quantile(deviations, 0.95),
            *std::max_element(deviations.begin(), deviations.end()),
            highest >= lowest ? highest - lowest : -1};
}

void PrintRow(const char* name, const char* what, const GridFit& fit, double pitch, double length,
              double perMinute, std::optional<TempoEstimate> detected) {
    std::printf("%-22s %-16s %7.2f %7.2f %7.2f ", name, what, fit.median, fit.p95, fit.max);
    if (fit.tempoSpread >= 0)
        std::printf("%8.2f", fit.tempoSpread);
    else
        std::printf("%8s", "-");
    std::printf(" %9.2f %8.1f %8.2f", pitch, length, perMinute);
    if (detected)
        std::printf("   %8.3f %.2f\n", detected->bpm, detected->confidence);
    else
        std::printf("   %8s\n", "-");
}

// Of a sound's samples as ReadSound gives them: integers count in their own range.
double FullScale(const Sound& sound) {
    const int bits = IntegerBits(sound.format);
    return bits > 0 ? std::ldexp(1.0, bits - 1) : 1.0;
}

double HeldTonePitch(const Sound& sound) {
    return PeakNear(ChannelOf(sound, 0), sound.rate, 440, 20);
}

// A real kit's samples (Hydrogen's) played with human timing over a held chord: kick on 1 and
// 3, snare on 2 and 4 (each on its beat's own moment, the beat's marker with it), closed hats on
// the eighths with a timing and a force of their own. None where the kit is not installed.
std::optional<std::pair<std::vector<double>, std::vector<double>>> KitSong(const Drift& d) {
    const std::string kit = "/usr/share/hydrogen/data/drumkits/GMRockKit/";
    if (!std::filesystem::exists(kit + "Kick-Med.wav")) return std::nullopt;
    const auto mono = [&](const char* name) {
        const Sound s = ReadSound(kit + name);
        std::vector<double> out;
        const double unit = FullScale(s);
        for (int64_t i = 0; i < s.frames(); ++i) {
            double sum = 0;
            for (int c = 0; c < s.channels; ++c)
                sum += static_cast<double>(s.samples[static_cast<std::size_t>(i * s.channels + c)]);
            out.push_back(sum / s.channels / unit);
        }
        return out;
    };
    const std::vector<double> kick = mono("Kick-Med.wav"), snare = mono("Snare-Med.wav"),
                              hat = mono("HatClosed-Med.wav"), softHat = mono("HatClosed-Soft.wav");
    const std::vector<double> beats = DriftingBeats(d);
    const int rate = 44100;
    std::vector<double> band(static_cast<std::size_t>((beats.back() + 2) * rate), 0.0);
    const auto hit = [&](const std::vector<double>& sample, double at, double gain) {
        const auto start = static_cast<int64_t>(std::llround(at * rate));
        for (std::size_t i = 0; i < sample.size(); ++i)
            if (start + static_cast<int64_t>(i) >= 0 &&
                start + static_cast<int64_t>(i) < static_cast<int64_t>(band.size()))
                band[static_cast<std::size_t>(start) + i] += gain * sample[i];
    };
    std::mt19937 random(d.seed + 100);
    std::normal_distribution<double> hatTiming(0, 0.006), force(1, 0.15);
    for (std::size_t b = 0; b < beats.size(); ++b) {
        hit(b % 2 == 0 ? kick : snare, beats[b], 0.8 * force(random));
        const double next = b + 1 < beats.size() ? beats[b + 1] : 2 * beats[b] - beats[b - 1];
        hit(hat, beats[b] + hatTiming(random), 0.4 * force(random));
        hit(softHat, (beats[b] + next) / 2 + hatTiming(random), 0.4 * force(random));
    }
    for (std::size_t i = 0; i < band.size(); ++i) {  // the held chord, for the pitch
        const double t = static_cast<double>(i) / rate;
        band[i] += 0.05 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 554.4 * t));
    }
    return std::pair{band, beats};
}

// The largest distance, in ms, between the markers of a copy and those of the pitch-keeping
// path's copy at `from` to `to`; none where they differ in number.
std::optional<double> AgainstKept(const std::string& source, const std::vector<double>& markers,
                                  double from, double to, const std::filesystem::path& folder) {
    SilentSink sink;
    const std::string kept = (folder / "kept.wav").string();
    ConvertWaveTempo(source, kept, from, to, sink, Pitch::kKept);
    const std::vector<double> own = MarkersIn(ReadSound(kept));
    if (own.size() != markers.size()) return std::nullopt;
    double largest = 0;
    for (std::size_t i = 0; i < own.size(); ++i)
        largest = std::max(largest, std::fabs(own[i] - markers[i]) * 1000);
    return largest;
}

// The source's row and the copies' rows for one song; a steady song's (at `steady` BPM) also
// against the pitch-keeping path.
void Measure(const std::string& name, const Sound& made, std::optional<double> to,
             const std::filesystem::path& folder, std::optional<double> steady = std::nullopt) {
    SilentSink sink;
    const std::string source = (folder / "song.wav").string();
    WriteSound(source, made);
    const double minutes = static_cast<double>(made.frames()) / made.rate / 60;
    const std::vector<double> own = MarkersIn(made);
    PrintRow(name.c_str(), "source", FitToGrid(own, std::nullopt), HeldTonePitch(made),
             static_cast<double>(made.frames()) / made.rate, 0, std::nullopt);
    for (const int smoothing : {0, 4, kStraighteningSmoothing, 8}) {
        const std::string target = (folder / "straight.wav").string();
        const Clock::time_point start = Clock::now();
        try {
            StraightenTempo(source, target, to, sink, Tags::kCarried, ExistingTarget::kReplaced,
                            smoothing);
        } catch (const std::exception& error) {
            std::printf("%-22s refused: %s\n", name.c_str(), error.what());
            return;
        }
        const double perMinute = SecondsSince(start) / minutes;
        const Sound out = ReadSound(target);
        const std::vector<double> markers = MarkersIn(out);
        const std::string what =
            smoothing == 0 ? std::string("every beat") : "smoothed +-" + std::to_string(smoothing);
        std::optional<TempoEstimate> detected;
        try {
            detected = DetectTempo(target, sink);
        } catch (const std::exception&) {
        }
        PrintRow(name.c_str(), what.c_str(), FitToGrid(markers, to), HeldTonePitch(out),
                 static_cast<double>(out.frames()) / out.rate, perMinute, detected);
        if (markers.size() != own.size())
            std::printf("  (markers: %zu in the copy, %zu in the source)\n", markers.size(),
                        own.size());
        if (steady) {
            const auto off = AgainstKept(source, markers, *steady, to.value_or(*steady), folder);
            if (off)
                std::printf("  against -k: largest %.2f ms\n", *off);
            else
                std::printf("  against -k: the markers differ in number\n");
        }
    }
}

// A rendered song (any rate and channels) and its true beats, one time in seconds a line.
Sound RenderedWithMarkers(const std::string& song, const std::string& beatsFile) {
    const Sound s = ReadSound(song);
    const double unit = FullScale(s);
    std::vector<double> band;
    for (int64_t i = 0; i < s.frames(); ++i) {
        double sum = 0;
        for (int c = 0; c < s.channels; ++c)
            sum += static_cast<double>(s.samples[static_cast<std::size_t>(i * s.channels + c)]);
        band.push_back(sum / s.channels / unit);
    }
    std::vector<double> beats;
    std::ifstream in(beatsFile);
    for (double t; in >> t;) beats.push_back(t);
    return Marked(band, s.rate, beats);
}

}  // namespace

// straighten_bench [--song NAME WAV BEATS TO]...   (TO 0: the song's own tempo)
int main(int argc, char** argv) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("straighten_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    SilentSink sink;
    std::printf("%-22s %-16s %7s %7s %7s %8s %9s %8s %8s   %s\n", "song", "", "median", "p95",
                "max", "spread", "pitch Hz", "length s", "s/min", "--detect");
    const struct {
        const char* name;
        Drift drift;
        std::optional<double> to;
        bool kit;  // Hydrogen's samples rather than drums drawn here
        Playing playing;
        std::optional<double> steady;  // BPM, where the pulse keeps one tempo
    } songs[] = {
        {"drift 120->130, own", {0.5, 0.46, 60, 0.003, 0.8, 1}, std::nullopt, false, {}, {}},
        {"drift 120->130, 124", {0.5, 0.46, 60, 0.003, 0.8, 1}, 124.0, false, {}, {}},
        {"drift 130->110, 100", {0.4615, 0.5455, 90, 0.004, 1.3, 2}, 100.0, false, {}, {}},
        {"drift 118->124, own", {0.508, 0.484, 120, 0.003, 0.5, 3}, std::nullopt, false, {}, {}},
        {"kit 100->108, own", {0.6, 0.555, 60, 0.005, 0.6, 11}, std::nullopt, true, {}, {}},
        {"kit 140->128, 132", {0.4286, 0.469, 60, 0.004, 0.6, 12}, 132.0, true, {}, {}},
        // The pulse steady or drifting, each part's hits scattered around it; the markers on it.
        {"steady 120, 3 ms", {0.5, 0.5, 90, 0, 0.8, 21}, 120.0, false, {0.003}, 120.0},
        {"steady 120, 5 ms", {0.5, 0.5, 90, 0, 0.8, 22}, 120.0, false, {0.005}, 120.0},
        {"steady 120, 8 ms, 126", {0.5, 0.5, 90, 0, 0.8, 23}, 126.0, false, {0.008}, 120.0},
        {"drift 116->126, 5 ms", {0.517, 0.476, 90, 0, 0.8, 24}, 120.0, false, {0.005}, {}},
        // A break of 40 s without drums and bass in 100 s.
        {"break 124, 40 s", {0.4839, 0.4839, 100, 0.002, 0.8, 25}, 124.0, false, {0, 30, 70}, {}},
        {"break drift, 30 s", {0.5, 0.47, 90, 0.003, 0.8, 26}, 124.0, false, {0, 40, 70}, {}},
    };
    // --given-only: the songs given alone, to measure a change on them quickly.
    const bool givenOnly = argc > 1 && std::string(argv[1]) == "--given-only";
    for (const auto& song : songs) {
        if (givenOnly) break;
        if (!song.kit) {
            Measure(song.name, DriftingSong(DriftingBeats(song.drift), song.playing), song.to,
                    folder, song.steady);
        } else if (const auto made = KitSong(song.drift)) {
            Measure(song.name, Marked(made->first, 44100, made->second), song.to, folder);
        }
    }
    for (int i = givenOnly ? 2 : 1; i + 4 < argc + 1; i += 5) {
        if (std::string(argv[i]) != "--song") break;
        const double to = std::atof(argv[i + 4]);
        Measure(argv[i + 1], RenderedWithMarkers(argv[i + 2], argv[i + 3]),
                to > 0 ? std::optional(to) : std::nullopt, folder);
    }

    // A steady song: straightening does what the pitch-keeping path does at the same ratio.
    if (!givenOnly) {
        const Drift steady{0.5, 0.5, 60, 0.0, 0.8, 4};
        const std::string source = (folder / "steady.wav").string();
        WriteSound(source, DriftingSong(DriftingBeats(steady)));
        const std::string straight = (folder / "steady-straight.wav").string();
        const std::string kept = (folder / "steady-kept.wav").string();
        const Clock::time_point a = Clock::now();
        StraightenTempo(source, straight, 126.0, sink);
        const double straightening = SecondsSince(a);
        const Clock::time_point b = Clock::now();
        ConvertWaveTempo(source, kept, 120, 126, sink, Pitch::kKept);
        const double keeping = SecondsSince(b);
        const Clock::time_point c = Clock::now();
        (void)DetectBeats(source, sink);
        const double beatPass = SecondsSince(c);
        const std::vector<double> m1 = MarkersIn(ReadSound(straight));
        const std::vector<double> m2 = MarkersIn(ReadSound(kept));
        double largest = 0;
        for (std::size_t i = 0; i < std::min(m1.size(), m2.size()); ++i)
            largest = std::max(largest, std::fabs(m1[i] - m2[i]) * 1000);
        std::printf(
            "\nsteady 120 to 126: markers straightened against -k, largest difference "
            "%.2f ms (%zu and %zu markers)\n",
            largest, m1.size(), m2.size());
        std::printf(
            "speed (61 s song): straightening %.2f s; -k %.2f s + beat pass %.2f s = %.2f s\n",
            straightening, keeping, beatPass, keeping + beatPass);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
