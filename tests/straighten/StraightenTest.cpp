#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <sstream>

#include "analysis/DetectBeats.h"
#include "analysis/DetectTempo.h"
#include "converter/TagCarrying.h"
#include "platform/RecordFile.h"
#include "straighten/BeatMap.h"
#include "straighten/StraightenTempo.h"
#include "tests/support/DriftingSong.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"
#include "tests/support/WaveBytes.h"

namespace {

// The markers' distances from a straight grid of `period` seconds placed where it fits best,
// each marker on its nearest place, in ms.
struct OffGrid {
    double median, p95, largest;
};

OffGrid FromGrid(const std::vector<double>& markers, double period) {
    std::vector<double> offsets;
    for (double m : markers)
        offsets.push_back(m - period * std::round((m - markers.front()) / period));
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const double middle = sorted[sorted.size() / 2];
    std::vector<double> off;
    for (double o : offsets) off.push_back(std::fabs(o - middle) * 1000);
    std::sort(off.begin(), off.end());
    return {off[off.size() / 2], off[off.size() * 95 / 100], off.back()};
}

// The period of the straight line that fits the markers best (least squares over their numbers).
double FittedPeriod(const std::vector<double>& markers) {
    const double n = static_cast<double>(markers.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += markers[i];
        sxx += x * x;
        sxy += x * markers[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

class Straightening : public testing::Test {
protected:
    Straightening() { WriteSound(source, DriftingSong(beats)); }

    const Drift drift{0.5, 0.46, 40, 0.003, 0.8, 5};
    const std::vector<double> beats = DriftingBeats(drift);
    TemporaryFolder folder;
    const std::string source = folder / "song.wav", target = folder / "straight.wav";
};

TEST_F(Straightening, PutsADriftingSongsBeatsOnOneGrid) {
    EXPECT_GT(FromGrid(MarkersIn(ReadSound(source)), 60.0 / 124).largest, 100);  // the drift
    for (const std::optional<double> to :
         {std::optional(124.0), std::optional(118.0), std::optional<double>()}) {
        RecordingSink sink;
        StraightenTempo(source, target, to, sink);
        const Sound out = ReadSound(target);
        const std::vector<double> markers = MarkersIn(out);
        ASSERT_EQ(markers.size(), beats.size());
        // Without a target, the song's own mean tempo: the length stays about the same.
        const double period = to ? 60 / *to : FittedPeriod(markers);
        const OffGrid off = FromGrid(markers, period);
        EXPECT_LE(off.median, 3) << (to ? *to : 0);
        EXPECT_LE(off.p95, 10) << (to ? *to : 0);
        EXPECT_LE(off.largest, 25) << (to ? *to : 0);
        if (!to) {
            EXPECT_NEAR(60 / period, 60 * double(beats.size() - 1) / (beats.back() - beats[0]),
                        0.5);
        }
        // The lead-in is stretched at its own neighbour's rate, not left as it was: the first
        // beat lands where that rate puts it, the second a beat after it.
        const double leadIn = drift.leadIn * period / (beats[1] - beats[0]);
        EXPECT_NEAR(markers[0], leadIn, 0.006);
        EXPECT_NEAR(markers[1] - markers[0], period, 0.006);
        // The pitch stays, and --detect reads the target.
        EXPECT_NEAR(PeakNear(ChannelOf(out, 0), out.rate, 440, 20), 440, 2.2);
        RecordingSink detecting;
        const TempoEstimate read = DetectTempo(target, detecting);
        EXPECT_NEAR(read.bpm, 60 / period, 0.05);
        EXPECT_GE(read.confidence, 0.9);
        // One bar: from 0, never falling, to 100, finished once.
        EXPECT_EQ(sink.reports.front(), 0);
        EXPECT_TRUE(std::is_sorted(sink.reports.begin(), sink.reports.end()));
        EXPECT_EQ(sink.reports.back(), 100);
        EXPECT_EQ(sink.finished, 1);
    }
}

// A passage alone: its own beats on the grid, and no other; one beyond the song is refused before
// the beat pass.
TEST_F(Straightening, APassageIsStraightenedAlone) {
    const auto frame = [](double seconds) { return std::llround(seconds * 44100); };
    const Passage passage{frame(beats[10] - 0.1), frame(beats[60] + 0.1)};
    RecordingSink sink;
    StraightenTempo(source, target, 124.0, sink, Tags::kCarried, ExistingTarget::kReplaced,
                    kStraighteningSmoothing, {}, passage);
    const std::vector<double> markers = MarkersIn(ReadSound(target));
    ASSERT_EQ(markers.size(), 51u);
    const OffGrid off = FromGrid(markers, 60 / 124.0);
    EXPECT_LE(off.median, 3);
    EXPECT_LE(off.largest, 25);
    EXPECT_NEAR(markers.back() - markers.front(), 50 * 60 / 124.0, 0.01);

    RecordingSink refused;
    const std::string message = ErrorMessage([&] {
        StraightenTempo(source, folder / "beyond.wav", 124.0, refused, Tags::kCarried,
                        ExistingTarget::kReplaced, kStraighteningSmoothing, {},
                        Passage{0, frame(beats.back() + 60)});
    });
    EXPECT_NE(message.find("reicht über das Ende des Lieds"), std::string::npos) << message;
    EXPECT_TRUE(refused.reports.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "beyond.wav"));
}

TEST_F(Straightening, BeatsAreFoundNearTheTrueOnes) {
    RecordingSink sink;
    const std::vector<double> found = DetectBeats(source, sink);
    ASSERT_GE(found.size(), beats.size() - 2);
    std::size_t near = 0;
    for (double beat : beats) {
        const auto closest = std::min_element(found.begin(), found.end(), [&](double a, double b) {
            return std::fabs(a - beat) < std::fabs(b - beat);
        });
        near += std::fabs(*closest - beat) < 0.015;
    }
    EXPECT_GE(near, beats.size() - 1);
    EXPECT_LE(found.size(), beats.size() + 1);
}

// A loud hit pushed 17 ms ahead of every seventh beat (a fill, a chord played early) is not
// taken for the beat: the beat stays where its neighbours put it (played without jitter here,
// so that the line through them is the beat's true place).
TEST_F(Straightening, AnAttackAheadOfTheBeatDoesNotTakeIt) {
    const std::vector<double> beats = DriftingBeats({0.5, 0.46, 40, 0.0, 0.8, 5});
    Sound song = DriftingSong(beats);
    std::mt19937 random(9);
    std::normal_distribution<double> white(0, 1);
    std::vector<std::size_t> pushed;
    for (std::size_t b = 3; b < beats.size(); b += 7) {
        pushed.push_back(b);
        const auto start = static_cast<int64_t>(std::llround((beats[b] - 0.017) * song.rate));
        for (int64_t i = 0; i < song.rate / 20; ++i) {
            auto& left = song.samples[static_cast<std::size_t>(2 * (start + i))];
            left = std::clamp<long double>(
                left + 20000 * white(random) * std::exp(-static_cast<double>(i) * 60 / song.rate),
                -32767, 32767);
        }
    }
    WriteSound(source, song);
    RecordingSink sink;
    const std::vector<double> found = DetectBeats(source, sink);
    for (std::size_t b : pushed) {
        const auto closest = std::min_element(found.begin(), found.end(), [&](double x, double y) {
            return std::fabs(x - beats[b]) < std::fabs(y - beats[b]);
        });
        EXPECT_NEAR(*closest, beats[b], 0.004) << b;
    }
}

// A steady song, and one whose hits a drummer scatters by 5 ms around a steady pulse: steady
// both, and the copy is the pitch-keeping path's at the same ratio, marker by marker.
TEST_F(Straightening, ASteadySongComesOutAsTheTempoChangeWouldMakeIt) {
    const struct {
        Drift drift;
        Playing playing;
    } cases[] = {{{0.5, 0.5, 30, 0.0, 0.8, 6}, {}}, {{0.5, 0.5, 40, 0, 0.8, 8}, {0.005}}};
    for (const auto& c : cases) {
        WriteSound(source, DriftingSong(DriftingBeats(c.drift), c.playing));
        RecordingSink sink, keeping;
        StraightenTempo(source, target, 126.0, sink);
        ConvertWaveTempo(source, folder / "kept.wav", 120, 126, keeping, Pitch::kKept);
        const std::vector<double> straight = MarkersIn(ReadSound(target));
        const std::vector<double> kept = MarkersIn(ReadSound(folder / "kept.wav"));
        ASSERT_EQ(straight.size(), kept.size()) << c.playing.scatter;
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(straight[i], kept[i], 0.002) << c.playing.scatter << ": " << i;
    }
}

// A break of 30 s without drums and bass (a third of the song): carried at the tempo around it,
// every beat after it on the grid as every beat before, as many across it as the song has.
TEST_F(Straightening, ABreakIsCarriedAtTheTempoAroundIt) {
    const std::vector<double> beats = DriftingBeats({0.5, 0.47, 90, 0.003, 0.8, 26});
    WriteSound(source, DriftingSong(beats, {0, 40, 70}));
    const std::vector<double> heard = MarkersIn(ReadSound(source));
    RecordingSink sink;
    StraightenTempo(source, target, 124.0, sink);
    const std::vector<double> markers = MarkersIn(ReadSound(target));
    ASSERT_EQ(markers.size(), heard.size());
    const OffGrid off = FromGrid(markers, 60.0 / 124);
    EXPECT_LE(off.median, 3);
    EXPECT_LE(off.p95, 10);
    EXPECT_LE(off.largest, 25);
    // As many beats of the grid across the break as the song has there, none added or lost.
    const auto before = static_cast<std::size_t>(
        std::find_if(heard.begin(), heard.end(), [](double m) { return m > 40; }) - heard.begin() -
        1);
    const auto across = static_cast<double>(
        std::find_if(beats.begin(), beats.end(), [&](double b) { return b > 70; }) -
        std::find_if(beats.begin(), beats.end(),
                     [&](double b) { return b >= heard[before] - 0.01; }));
    EXPECT_NEAR(markers[before + 1] - markers[before], across * 60.0 / 124, 0.025);
}

// Beats at `before` BPM for 16 s, then at `after` within `seconds` (linearly in tempo), then
// held to 36 s; each off by a little human jitter.
std::vector<double> RampedBeats(double before, double after, double seconds) {
    std::mt19937 random(12);
    std::normal_distribution<double> jitter(0, 0.002);
    std::vector<double> beats;
    for (double at = 0.8; at < 36;) {
        beats.push_back(at + jitter(random));
        const double share = std::clamp((at - 16) / std::max(seconds, 1e-9), 0.0, 1.0);
        at += 60 / (before + (after - before) * share);
    }
    return beats;
}

// Ramps of a fifth and a quarter within 4 s and steps of a tenth at a section's start: every
// beat followed, none added or lost, every marker on the grid.
TEST_F(Straightening, FollowsRampsAndStepsOfTheTempo) {
    for (const auto& [after, seconds] :
         std::vector<std::pair<double, double>>{{150, 4}, {96, 4}, {132, 0}, {108, 0}}) {
        const std::vector<double> ramped = RampedBeats(120, after, seconds);
        WriteSound(source, DriftingSong(ramped));
        RecordingSink sink;
        StraightenTempo(source, target, 120.0, sink);
        const std::vector<double> markers = MarkersIn(ReadSound(target));
        ASSERT_EQ(markers.size(), ramped.size()) << after << " in " << seconds << " s";
        const OffGrid off = FromGrid(markers, 0.5);
        EXPECT_LE(off.median, 3) << after << " in " << seconds << " s";
        EXPECT_LE(off.p95, 10) << after << " in " << seconds << " s";
        EXPECT_LE(off.largest, 25) << after << " in " << seconds << " s";
    }
}

// The check a copy passes before it replaces anything: a song meant to keep one grid whose beat
// jumps by a fifth of a beat at 20 s is told where; the same song without the jump passes, and
// so does one whose beats keep the grid but are scattered around it by a drummer's 8 ms.
TEST_F(Straightening, ACopyThatLeavesItsGridIsToldWhere) {
    const std::vector<double> steady = DriftingBeats({0.5, 0.5, 30, 0, 0.8, 9});
    std::vector<double> jumping;
    for (double beat : steady) jumping.push_back(beat < 20 ? beat : beat + 0.1);
    const struct {
        std::vector<double> beats;
        Playing playing;
        bool left;
    } cases[] = {{jumping, {}, true}, {steady, {}, false}, {steady, {0.008}, false}};
    for (const auto& c : cases) {
        WriteSound(source, DriftingSong(c.beats, c.playing));
        RecordingSink sink;
        const std::optional<double> left = WhereTheGridIsLeft(
            RecordFile::OpenForReading(source), 120, c.beats.front(), c.beats.back(), sink);
        ASSERT_EQ(left.has_value(), c.left) << (left ? *left : 0);
        if (left) {
            EXPECT_NEAR(*left, 20, 0.6);
        }
    }
}

// The beats are counted at the level --detect reads; a target at another level is written as
// asked, with a warning that names the level meant.
TEST_F(Straightening, ATargetAtAnotherLevelIsWrittenWithAWarning) {
    RecordingSink detecting;
    const double own = DetectTempo(source, detecting).bpm;
    const struct {
        double to;
        bool warned;
    } cases[] = {{own * 1.04, false}, {own / 2, true}, {own * 2, true}};
    for (const auto& c : cases) {
        RecordingSink sink;
        StraightenTempo(source, target, c.to, sink);
        EXPECT_EQ(sink.warnings.size(), c.warned ? 1u : 0u) << c.to;
        if (c.warned && !sink.warnings.empty()) {
            EXPECT_NE(sink.warnings[0].find("gemeint war vielleicht"), std::string::npos)
                << sink.warnings[0];
        }
        const std::vector<double> markers = MarkersIn(ReadSound(target));
        ASSERT_GE(markers.size(), 2u);
        // As asked: each beat a target's beat, whatever the level.
        EXPECT_NEAR(FittedPeriod(markers), 60 / c.to, 0.002 * 60 / c.to) << c.to;
    }
}

TEST_F(Straightening, RefusesWhatHasNoBeatAndLeavesNothing) {
    Sound noise{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, {}};
    std::mt19937 random(3);
    std::normal_distribution<double> white(0, 3000);
    for (int i = 0; i < 30 * 44100; ++i) noise.samples.push_back(std::round(white(random)));
    WriteSound(folder / "noise.wav", noise);
    Sound chord{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, {}};
    for (int i = 0; i < 30 * 44100; ++i)
        chord.samples.push_back(std::round(6000 * (std::sin(2 * M_PI * 220 * i / 44100.0) +
                                                   std::sin(2 * M_PI * 277 * i / 44100.0))));
    WriteSound(folder / "chord.wav", chord);
    // Beats in the first 10 s of 40 only: too few to follow, and the message says how much.
    WriteSound(folder / "few.wav", DriftingSong(beats, {0, 10.5, 100}));
    Sound shortSong = chord;
    shortSong.samples.resize(3 * 44100);
    WriteSound(folder / "short.wav", shortSong);
    const struct {
        const char* file;
        std::regex message;
    } cases[] = {{"noise.wav", std::regex("Kein gleichmäßiges Tempo erkannt")},
                 {"chord.wav", std::regex("Kein gleichmäßiges Tempo erkannt")},
                 {"few.wav", std::regex("Kein gleichmäßiges Tempo erkannt: Schläge nur in "
                                        "[1-4][0-9] % des Lieds")},
                 {"short.wav", std::regex("Die Datei ist zu kurz, um ein Tempo zu erkennen")}};
    for (const auto& c : cases) {
        RecordingSink sink;
        const std::string message =
            ErrorMessage([&] { StraightenTempo(folder / c.file, target, 120.0, sink); });
        EXPECT_TRUE(std::regex_match(message, c.message)) << c.file << ": " << message;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.file;
    }
}

// Every format of the pitch-keeping path, the BPM tag holding the tempo that the beats now keep.
TEST_F(Straightening, TheBpmTagHoldsTheTargetTempoInEveryTaggedFormat) {
    for (const char* name : {"straight.flac", "straight.mp3"}) {
        RecordingSink sink;
        StraightenTempo(source, folder / name, 124.0, sink);
        EXPECT_NEAR(TempoTagOf(folder / name), 124, 0.01) << name;
    }
    RecordingSink sink;
    StraightenTempo(source, folder / "own.flac", std::nullopt, sink);
    EXPECT_NEAR(TempoTagOf(folder / "own.flac"),
                60 * double(beats.size() - 1) / (beats.back() - beats.front()), 0.5);
}

// A stop in each pass: the beats', the stretcher's study and its processing.
TEST_F(Straightening, AStopInAnyPassKeepsTheOldTarget) {
    for (const int64_t stopAt : {5, 22, 60}) {
        WriteBytes(target, Bytes{'o', 'l', 'd'});
        RecordingSink sink;
        sink.onReport = [&] {
            if (sink.reports.back() >= stopAt) throw std::runtime_error("stopped");
        };
        EXPECT_THROW(StraightenTempo(source, target, 124.0, sink), std::runtime_error);
        EXPECT_EQ(ReadBytes(target), (Bytes{'o', 'l', 'd'})) << stopAt;
        EXPECT_EQ(folder.Names().size(), 2u) << stopAt << ": no temporary";
    }
}

TEST(BeatMap, LeavesFrameZeroAndStraightStretchesOutAndTheEndsAtTheirNeighboursRates) {
    // 20 beats at 120 BPM, then 20 at 150, and a tail of 1 s.
    std::vector<double> beats;
    for (int i = 0; i < 40; ++i) beats.push_back(i < 20 ? 0.5 * i : 9.5 + 0.4 * (i - 19));
    const BeatMap m = MapBeats(beats, 1000, 18500, 120.0, 0);
    EXPECT_EQ(m.map.count(0), 0u);
    // The first stretch is on the grid already and the second on one line to the end, at the
    // last interval's rate: only the corner is kept.
    EXPECT_EQ(m.map.at(9500), 9500u);
    EXPECT_EQ(m.map.size(), 1u);
    EXPECT_NEAR(m.speed, 18.5 / (19.5 + 1.0 * 0.5 / 0.4), 1e-9);
    EXPECT_DOUBLE_EQ(m.targetTempo, 120);
    const BeatMap own = MapBeats(beats, 1000, 18500, std::nullopt, 0);
    EXPECT_NEAR(own.targetTempo, 60 / (17.5 / 39), 1e-9);
}

// Hits scattered around a steady pulse (a drummer's feel) leave the song steady: one ratio, no
// map, whatever the smoothing; the same scatter around a pulse that steps by a tenth does not.
TEST(BeatMap, ASteadyPulseUnderScatteredHitsNeedsNoMap) {
    std::mt19937 random(4);
    std::normal_distribution<double> scatter(0, 0.008);
    std::vector<double> steady, stepped;
    for (int i = 0; i < 200; ++i) {
        const double off = scatter(random);
        steady.push_back(1 + 0.5 * i + off);
        stepped.push_back(1 + (i < 100 ? 0.5 * i : 49.5 + 0.4545 * (i - 99)) + off);
    }
    for (const int smoothing : {0, 6}) {
        const BeatMap m = MapBeats(steady, 1000, 102000, 126.0, smoothing);
        EXPECT_TRUE(m.map.empty()) << smoothing;
        EXPECT_NEAR(m.speed, 0.5 / (60 / 126.0), 0.0005) << smoothing;
        EXPECT_FALSE(MapBeats(stepped, 1000, 93000, 126.0, smoothing).map.empty()) << smoothing;
    }
}

TEST(StraightenCommand, FormsAndUsageErrors) {
    TemporaryFolder folder;
    const Drift drift{0.5, 0.47, 12, 0.002, 0.5, 7};
    const std::vector<double> beats = DriftingBeats(drift);
    WriteSound(folder / "song.wav", DriftingSong(beats));
    const std::string song = folder / "song.wav";
    const auto run = [&](std::vector<std::string> args) {
        return RunProgram(TEMPOLOT_CONVERT, std::move(args), "", folder.path().string());
    };
    const struct {
        std::vector<std::string> args;
        const char* error;
    } usage[] = {
        {{"--straighten", "song.wav", "out.wav", "120", "124"}, "ohne VON und NACH"},
        {{"--straighten", "--from", "120", "song.wav", "out.wav"}, "kein --from"},
        {{"--straighten", "--ratio", "1.1", "song.wav", "out.wav"}, "kein --ratio"},
        {{"--beats", "--to", "120", "song.wav"}, "--beats nimmt nur"},
        {{"--beats", "--detect", "song.wav"}, "schließen einander aus"},
    };
    for (const auto& u : usage) {
        const ProgramRun r = run(u.args);
        EXPECT_EQ(r.status, 2) << u.args[1];
        EXPECT_NE(r.err.find(u.error), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({"--straighten", "-k", "--to", "124", "song.wav", "out.flac"}).status, 0);
    EXPECT_DOUBLE_EQ(TempoTagOf(folder / "out.flac"), 124);
    EXPECT_EQ(run({"--straighten", "-o", "straight", "song.wav"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "straight/song.wav"));

    const ProgramRun listed = run({"--beats", "song.wav"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::vector<double> told;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.rfind("song.wav\t", 0), 0u) << line;
        const std::string seconds = line.substr(9);
        ASSERT_EQ(seconds.size() - seconds.find('.'), 4u) << line;  // three decimals, a point
        told.push_back(std::stod(seconds));
    }
    // Every beat told is a true one, and at most the first and the last true ones are missed.
    std::size_t matched = 0;
    for (double beat : told) {
        const auto closest = std::min_element(beats.begin(), beats.end(), [&](double a, double b) {
            return std::fabs(a - beat) < std::fabs(b - beat);
        });
        EXPECT_NEAR(*closest, beat, 0.015);
        matched += std::fabs(*closest - beat) < 0.015;
    }
    EXPECT_GE(matched, beats.size() - 2);
}

}  // namespace
