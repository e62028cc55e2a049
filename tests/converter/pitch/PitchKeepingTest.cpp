// The pitch-keeping path: tones keep their frequency where the speed change moves them, channels
// stay apart, beats land where the new tempo puts them, level and frame count are the speed
// change's, for every channel count, rate and sample type; progress, stops and refusals as on
// the other paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/DetectTempo.h"
#include "converter/ConvertWaveTempo.h"
#include "tests/support/DriftingSong.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SongMaker.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"

namespace {

constexpr int kWave16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// The speed change's frame count: N / (q + 1) with q = to / from - 1 held as a double.
int64_t OutputFrames(int64_t frames, double from, double to) {
    const auto q = static_cast<double>(static_cast<long double>(to) / from - 1);
    return static_cast<int64_t>(frames / (q + 1.0L));
}

class PitchKeeping : public testing::Test {
protected:
    // source converted from 100 BPM to 100 × ratio BPM; the result read back.
    Sound Converted(const Sound& source, double ratio, Pitch pitch = Pitch::kKept,
                    const std::string& targetName = "out.wav") {
        WriteSound(folder / "in.wav", source);
        RecordingSink sink;
        ConvertWaveTempo(folder / "in.wav", folder / targetName, 100, 100 * ratio, sink, pitch);
        EXPECT_EQ(sink.finished, 1);
        return ReadSound(folder / targetName);
    }

    TemporaryFolder folder;
};

TEST_F(PitchKeeping, ASineKeepsItsFrequencyWhereTheSpeedChangeMovesIt) {
    const Sound sine = Tones(kWave16, 44100, 3, {{440}});
    for (double ratio : {0.8, 1.25, 1.5}) {
        const Sound kept = Converted(sine, ratio);
        EXPECT_NEAR(PeakNear(ChannelOf(kept, 0), 44100, 440), 440, 0.5) << ratio;
        EXPECT_NEAR(Decibels(Level(ChannelOf(kept, 0)) / Level(ChannelOf(sine, 0))), 0, 1) << ratio;
        const Sound sped = Converted(sine, ratio, Pitch::kFollowsTempo);
        EXPECT_NEAR(PeakNear(ChannelOf(sped, 0), 44100, 440 * ratio), 440 * ratio, 0.5) << ratio;
    }
}

TEST_F(PitchKeeping, AChordKeepsItsThreePeaks) {
    const std::vector<double> chord{261.63, 329.63, 392.0};
    const Sound kept = Converted(Tones(kWave16, 44100, 3, {chord}, 0.15), 1.25);
    const std::vector<double> samples = ChannelOf(kept, 0);
    for (double f : chord) {
        EXPECT_NEAR(PeakNear(samples, 44100, f, 20), f, 0.5);
        EXPECT_GT(Strength(samples, 44100, f), 0.1) << f;  // each note still sounds
    }
}

TEST_F(PitchKeeping, LeftAndRightStayApart) {
    const Sound kept = Converted(Tones(kWave16, 44100, 3, {{440}, {660}}), 1.25);
    const std::vector<double> left = ChannelOf(kept, 0), right = ChannelOf(kept, 1);
    EXPECT_LT(Decibels(Strength(left, 44100, 660) / Strength(left, 44100, 440)), -40);
    EXPECT_LT(Decibels(Strength(right, 44100, 440) / Strength(right, 44100, 660)), -40);
}

// Where the sound first rises above half its loudest within `reach` seconds around `at`.
double OnsetNear(const std::vector<double>& samples, int rate, double at, double reach) {
    const auto from = static_cast<std::size_t>(std::max(0.0, at - reach) * rate);
    const auto to = std::min(samples.size(), static_cast<std::size_t>((at + reach) * rate));
    double loudest = 0;
    for (std::size_t i = from; i < to; ++i) loudest = std::max(loudest, std::abs(samples[i]));
    for (std::size_t i = from; i < to; ++i)
        if (std::abs(samples[i]) >= loudest / 2) return double(i) / rate;
    return at;
}

TEST_F(PitchKeeping, ADrumLoopAt120ComesOutAt150WithItsBeatsInPlace) {
    SongPattern loop{120, 20};
    loop.hihat = false;  // kick and snare: one clear onset on each beat
    const Sound source = MakeSong(loop);
    WriteSound(folder / "loop.wav", source);
    RecordingSink sink;
    ConvertWaveTempo(folder / "loop.wav", folder / "150.wav", 120, 150, sink, Pitch::kKept);
    RecordingSink detecting;
    EXPECT_NEAR(DetectTempo(folder / "150.wav", detecting).bpm, 150, 0.05);

    const std::vector<double> before = ChannelOf(source, 0);
    const std::vector<double> after = ChannelOf(ReadSound(folder / "150.wav"), 0);
    for (int beat = 1; beat < 38; ++beat) {
        const double onset = OnsetNear(before, 44100, beat * 0.5, 0.1);
        EXPECT_NEAR(OnsetNear(after, 44100, onset * 0.8, 0.1), onset * 0.8, 0.005) << beat;
    }
}

struct Layout {
    const char* name;
    int channels;
    int rate;
    int format;
    double seconds;
    int targetFormat;  // what the general path writes for it into a WAV
};

void PrintTo(const Layout& l, std::ostream* out) { *out << l.name; }

class EveryLayout : public PitchKeeping, public testing::WithParamInterface<Layout> {};

TEST_P(EveryLayout, KeepsFrameCountFormatLevelAndPitch) {
    const Layout& l = GetParam();
    std::vector<std::vector<double>> tones;
    for (int c = 0; c < l.channels; ++c) tones.push_back({440.0 + 110 * c});
    const Sound source = Tones(l.format, l.rate, l.seconds, tones);
    for (double ratio : {0.8, 1.25}) {
        const Sound kept = Converted(source, ratio);
        ASSERT_EQ(kept.frames(), OutputFrames(source.frames(), 100, 100 * ratio)) << ratio;
        EXPECT_EQ(kept.channels, l.channels);
        EXPECT_EQ(kept.rate, l.rate);
        EXPECT_EQ(kept.format, l.targetFormat);
        if (l.seconds < 1) continue;  // too short to hear a pitch
        for (int c = 0; c < l.channels; ++c) {
            const std::vector<double> samples = ChannelOf(kept, c);
            EXPECT_NEAR(PeakNear(samples, l.rate, tones[c][0], 20), tones[c][0], 0.5) << c;
            EXPECT_NEAR(Decibels(Level(samples) / Level(ChannelOf(source, c))), 0, 1) << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryLayout,
    testing::Values(Layout{"Mono16Bit44k", 1, 44100, kWave16, 2, kWave16},
                    Layout{"Stereo24Bit48k", 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                    Layout{"SixChannelsFloat96k", 6, 96000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.5,
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                    Layout{"FlacStereo", 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kWave16},
                    // Shorter than the stretcher's window.
                    Layout{"FiftyFrames", 2, 44100, kWave16, 50.0 / 44100, kWave16}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST_F(PitchKeeping, WritesEveryTargetFormat) {
    // Opus takes 48 kHz, not 44.1.
    const Sound source = Tones(kWave16, 48000, 2, {{440}, {550}});
    for (const char* name : {"out.flac", "out.aiff", "out.ogg", "out.opus", "out.mp3"}) {
        WriteSound(folder / "in.wav", source);
        RecordingSink sink;
        ConvertWaveTempo(folder / "in.wav", folder / name, 100, 125, sink, Pitch::kKept);
        const Sound kept = ReadSound(folder / name);
        // Lossy containers count their frames their own way; the lossless ones exactly.
        if (std::string(name) == "out.flac" || std::string(name) == "out.aiff") {
            EXPECT_EQ(kept.frames(), OutputFrames(source.frames(), 100, 125)) << name;
        }
        const int rate = kept.rate;
        EXPECT_NEAR(PeakNear(ChannelOf(kept, 0), rate, 440, 20), 440, 0.5) << name;
        EXPECT_NEAR(PeakNear(ChannelOf(kept, 1), rate, 550, 20), 550, 0.5) << name;
    }
}

TEST_F(PitchKeeping, ReportsBothPassesOncePerPercentAndStopsLeavingTheOldTarget) {
    WriteSound(folder / "in.wav", Tones(kWave16, 44100, 4, {{440}, {550}}));
    const std::vector<unsigned char> source = ReadBytes(folder / "in.wav");
    RecordingSink sink;
    ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 100, 125, sink, Pitch::kKept);
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_EQ(sink.reports.front(), 0);
    EXPECT_EQ(sink.reports.back(), 100);
    for (std::size_t i = 1; i < sink.reports.size(); ++i)
        EXPECT_GT(sink.reports[i], sink.reports[i - 1]) << i;
    EXPECT_GE(sink.reports.size(), 90u) << "about once per percent";

    // A stop in the study pass and one in the processing pass.
    const std::vector<unsigned char> old(10, 7);
    for (int64_t stopAt : {2, 60}) {
        WriteBytes(folder / "out.wav", old);
        RecordingSink stopping;
        stopping.onReport = [&] {
            if (stopping.reports.back() >= stopAt) throw std::runtime_error("stopped");
        };
        EXPECT_EQ(ErrorMessage([&] {
                      ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 100, 125, stopping,
                                       Pitch::kKept);
                  }),
                  "stopped");
        EXPECT_EQ(ReadBytes(folder / "out.wav"), old);
        EXPECT_EQ(folder.Names().size(), 2u) << "a temporary was left";
    }
    EXPECT_EQ(ReadBytes(folder / "in.wav"), source);
}

// A time map whose pieces alternate between slower and faster, every 0.4 s of a held tone: each
// marked source frame lands where the map sends it, not a piece's worth of ratio late (the
// stretcher turns to a key frame's ratio only when it is handed input past it).
TEST_F(PitchKeeping, ATimeMapPutsEveryKeyFrameWhereItSays) {
    const int rate = 44100;
    std::vector<double> band(static_cast<std::size_t>(21 * rate));
    for (std::size_t i = 0; i < band.size(); ++i)
        band[i] = 0.2 * std::sin(2 * M_PI * 330 * static_cast<double>(i) / rate);
    std::vector<double> keys;
    for (double at = 0.4; at < 20; at += 0.4) keys.push_back(at);
    WriteSound(folder / "in.wav", Marked(band, rate, keys));
    TimeMap map;
    std::vector<double> wanted;
    double out = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out += 0.4 * (i % 2 == 0 ? 1.0 : 0.75 + 0.1 * static_cast<double>(i % 5));
        wanted.push_back(out);
        map[static_cast<std::size_t>(std::llround(keys[i] * rate))] =
            static_cast<std::size_t>(std::llround(out * rate));
    }
    const double end = out + 1 * 1.0;  // the last second at the first piece's rate
    RecordingSink sink;
    StretchByTimeMap(folder / "in.wav", folder / "out.wav", map, 21 / end, 120, sink);
    const std::vector<double> markers = MarkersIn(ReadSound(folder / "out.wav"));
    ASSERT_EQ(markers.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_NEAR(markers[i], wanted[i], 0.003) << i;
}

TEST_F(PitchKeeping, RefusesWhatTheSpeedChangeRefuses) {
    RecordingSink sink;
    WriteSound(folder / "in.wav", Tones(kWave16, 44100, 0.5, {{440}, {550}}));
    WriteSound(folder / "empty.wav", Sound{kWave16, 2, 44100, {}});
    const struct {
        std::string source, target;
        double to;
        const char* message;
    } cases[] = {
        {folder / "empty.wav", folder / "out.wav", 125, "Gleitkommadivision durch Null"},
        {folder / "in.wav", folder / "out.wav", 1e9,
         "Die Quelldatei ist für dieses Tempoverhältnis zu kurz: die Zieldatei bekäme keinen "
         "Frame"},
        {folder / "in.wav", folder / "out.mp3", 125, ""},  // fine: the control
    };
    for (const auto& c : cases) {
        const std::string message = ErrorMessage(
            [&] { ConvertWaveTempo(c.source, c.target, 100, c.to, sink, Pitch::kKept); });
        if (*c.message)
            EXPECT_EQ(message, c.message);
        else
            EXPECT_EQ(message, "(no error)");
    }
    Sound wide = Tones(kWave16, 44100, 0.5, {{440}, {550}, {660}});
    WriteSound(folder / "wide.wav", wide);
    EXPECT_NE(ErrorMessage([&] {
                  ConvertWaveTempo(folder / "wide.wav", folder / "wide.mp3", 100, 125, sink,
                                   Pitch::kKept);
              }).find("höchstens 2 Kanäle"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "wide.mp3"));
}

}  // namespace
