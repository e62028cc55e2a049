// Practising a passage through a real sound server (PulseServer.h): a loop played round and
// round, sample for sample with the pitch following and on time with it kept; the speed trainer's
// steps at the passes' starts; a click on a song's beats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "converter/ConvertWaveTempo.h"
#include "playback/Player.h"
#include "tests/support/HeardSink.h"
#include "tests/support/PulseServer.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SecondTones.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/Steps.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"

namespace {

constexpr int kRate = 44100;
constexpr double kLevel = kSecondTonesLevel;

// The sound's frames followed by those of `more`.
void Append(std::vector<int16_t>& to, const std::vector<int16_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

class PracticeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << "pulseaudio did not start"; }

    // What "Pitch it!" writes of `sound` from `from` to `to` BPM, interleaved.
    std::vector<int16_t> Converted(const Sound& sound, double from, double to) {
        WriteSound(folder / "part.wav", sound);
        RecordingSink converted;
        ConvertWaveTempo(folder / "part.wav", folder / "converted.wav", from, to, converted);
        std::vector<int16_t> samples;
        for (long double s : ReadSound(folder / "converted.wav").samples)
            samples.push_back(static_cast<int16_t>(s));
        return samples;
    }

    // Where `expected` begins in `heard`, found by its samples from `from` on (the null sink
    // now and then drops the first few milliseconds of a stream that starts, so it may begin
    // before the recording); none where they are not heard.
    static std::optional<std::ptrdiff_t> Start(const std::vector<int16_t>& heard,
                                               const std::vector<int16_t>& expected,
                                               std::ptrdiff_t from) {
        const auto found = std::search(heard.begin(), heard.end(), expected.begin() + from,
                                       expected.begin() + from + 256);
        if (found == heard.end() || (found - heard.begin()) % 2 != 0) return std::nullopt;
        return (found - heard.begin()) - from;
    }

    // Whether `heard` holds `expected` from `start` on, from its sample `from` to its end; where
    // not, where they part.
    static testing::AssertionResult Holds(const std::vector<int16_t>& heard, std::ptrdiff_t start,
                                          const std::vector<int16_t>& expected,
                                          std::ptrdiff_t from) {
        if (static_cast<std::ptrdiff_t>(heard.size()) - start <
            static_cast<std::ptrdiff_t>(expected.size()))
            return testing::AssertionFailure() << "the recording ends early";
        const auto differs =
            std::mismatch(expected.begin() + from, expected.end(), heard.begin() + start + from);
        if (differs.first == expected.end()) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "they part " << static_cast<double>(differs.first - expected.begin()) / 2 / kRate
               << " s in";
    }

    PulseServer server;
    TemporaryFolder folder;
};

// The two tones of seconds 2 and 3, and no other, 20 passes long: with the pitch following each
// pass is the converter's copy of the passage alone, the last frame of one followed by the first
// of the next.
TEST_F(PracticeTest, ALoopWithThePitchFollowingRepeatsThePassageSampleForSample) {
    const Sound source = SecondTones(6);
    WriteSound(folder / "tones.wav", source);
    const Passage passage{2 * kRate, 4 * kRate};
    const std::vector<int16_t> pass =
        Converted(FramesOf(source, passage.start, passage.end), 100, 200);
    ASSERT_EQ(pass.size(), 2u * kRate);
    std::vector<int16_t> expected;
    for (int n = 0; n < 20; ++n) Append(expected, pass);

    server.StartRecording();
    HeardSink heard;
    Player player(heard);
    player.SetLoop(passage);
    player.Play(folder / "tones.wav", 100, 200, PlayedPitch::kFollowsTempo);
    ASSERT_TRUE(heard.WaitForPassesPlayed(20, kGuard));
    player.Stop();
    const bool ranDry = player.figures().underruns > 0;
    const std::vector<int16_t> recorded = server.StopRecording();
    if (ranDry) GTEST_SKIP() << kRanDry;

    ASSERT_GE(heard.passes.size(), 20u);
    for (std::size_t n = 0; n < 20; ++n) {
        EXPECT_EQ(heard.passes[n].first, static_cast<int64_t>(n + 1));
        EXPECT_EQ(heard.passes[n].second, 200);
    }
    const std::ptrdiff_t from = 2 * 4410;
    const std::optional<std::ptrdiff_t> start = Start(recorded, expected, from);
    ASSERT_TRUE(start) << "the passage's frames were not heard";
    EXPECT_TRUE(Holds(recorded, *start, expected, from))
        << "each pass " << pass.size() / 2 << " frames";
}

// With the pitch kept each pass lasts the passage's time at the tempo: each starts a stretcher
// afresh on the same frames, so the passes repeat, and their period is that time; the seam has
// no gap and no click.
TEST_F(PracticeTest, ALoopWithThePitchKeptComesRoundOnTimeWithoutAGapOrAClick) {
    WriteSound(folder / "tones.wav", SecondTones(6));
    HeardSink heard;
    Player player(heard);
    player.SetLoop(Passage{2 * kRate, 4 * kRate});
    server.StartRecording();
    player.Play(folder / "tones.wav", 100, 160, PlayedPitch::kKept);
    ASSERT_TRUE(heard.WaitForPassesPlayed(20, kGuard));
    player.Stop();
    const bool ranDry = player.figures().underruns > 0;
    const Sound sounding = Sounding(server.StopRecording());
    if (ranDry) GTEST_SKIP() << kRanDry;

    const std::vector<double> left = ChannelOf(sounding, 0);
    const auto period = static_cast<std::ptrdiff_t>(std::llround(2.0 * kRate / 1.6));
    // A stretch from the middle of the third pass, found again in the passes after it.
    const std::ptrdiff_t probe = 2 * period + period / 2;
    ASSERT_GT(static_cast<std::ptrdiff_t>(left.size()), 19 * period);
    std::ptrdiff_t at = probe;
    for (int n = 3; n < 19; ++n) {
        const auto found = std::search(left.begin() + at + period - kRate / 1000,
                                       left.begin() + at + period + kRate / 1000 + 256,
                                       left.begin() + probe, left.begin() + probe + 256);
        ASSERT_NE(found, left.begin() + at + period + kRate / 1000 + 256)
            << "pass " << n << " does not come round within 1 ms of "
            << static_cast<double>(period) / kRate << " s";
        at = found - left.begin();
    }
    EXPECT_NEAR(static_cast<double>(at - probe) / 16, static_cast<double>(period), kRate / 1000.0);
    // The passage's tones alone, without a gap, and no step steeper than the higher tone's own.
    for (std::size_t from = 0; from + 2205 <= left.size(); from += 2205) {
        const std::vector<double> part(left.begin() + static_cast<std::ptrdiff_t>(from),
                                       left.begin() + static_cast<std::ptrdiff_t>(from + 2205));
        EXPECT_GT(Level(part), 0.1) << "a gap at " << static_cast<double>(from) / kRate << " s";
    }
    for (double other : {400.0, 700.0})
        EXPECT_LT(Strength(left, kRate, other), 0.05 * Strength(left, kRate, 500)) << other;
    double steepest = 0;
    for (std::size_t i = 1; i < left.size(); ++i)
        steepest = std::max(steepest, std::abs(left[i] - left[i - 1]));
    EXPECT_LT(steepest, 1.5 * kLevel / 32768 * 2 * M_PI * 600 / kRate);
}

// From 80 BPM, 10 more every pass up to the song's 100: each pass is the converter's copy of the
// passage at its tempo, so a step is heard from the first frame of its pass, the tones rising by
// the step's ratio.
TEST_F(PracticeTest, TheSpeedTrainerStepsTheTempoAtThePassesStarts) {
    const Sound source = SecondTones(6);
    WriteSound(folder / "tones.wav", source);
    const Passage passage{2 * kRate, 4 * kRate};
    const Sound alone = FramesOf(source, passage.start, passage.end);
    std::vector<int16_t> expected = Converted(alone, 100, 80);
    Append(expected, Converted(alone, 100, 90));
    Append(expected, Converted(alone, 100, 100));
    Append(expected, Converted(alone, 100, 100));

    HeardSink heard;
    Player player(heard);
    player.SetLoop(passage);
    player.SetSpeedSteps(SpeedSteps{10, 1});
    server.StartRecording();
    player.Play(folder / "tones.wav", 100, 80, PlayedPitch::kFollowsTempo);
    ASSERT_TRUE(heard.WaitForPassesPlayed(4, kGuard));
    player.Stop();
    const bool ranDry = player.figures().underruns > 0;
    const std::vector<int16_t> recorded = server.StopRecording();
    if (ranDry) GTEST_SKIP() << kRanDry;

    ASSERT_GE(heard.passes.size(), 4u);
    const double tempi[] = {90, 100, 100, 100};
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(heard.passes[n].second, tempi[n]) << n;
    const std::ptrdiff_t from = 2 * 4410;
    const std::optional<std::ptrdiff_t> start = Start(recorded, expected, from);
    ASSERT_TRUE(start) << "the first pass was not heard";
    EXPECT_TRUE(Holds(recorded, *start, expected, from));
}

// On a song of kick, snare and hi-hat at 120 BPM played at 150: what is heard beside the copy's
// own frames is a click on each of its beats, at the beat's time in the copy, louder on each
// bar's first.
TEST_F(PracticeTest, TheClickSoundsOnTheSongsBeatsAndLouderOnABarsFirst) {
    const Sound mono = MakeSong({.bpm = 120, .seconds = 6, .bass = true});
    Sound song{mono.format, 2, mono.rate, {}};
    for (long double s : mono.samples)
        for (int c = 0; c < 2; ++c) song.samples.push_back(std::round(s * 0.4L));
    WriteSound(folder / "song.wav", song);
    const std::vector<int16_t> copy = Converted(song, 120, 150);
    ClickBeats beats;
    for (int b = 1; b < 12; ++b) beats.frames.push_back(int64_t{b} * kRate / 2);
    beats.beatsPerBar = 4;
    beats.firstDownbeat = 1;

    HeardSink heard;
    Player player(heard);
    player.SetClick(beats);
    server.StartRecording();
    player.Play(folder / "song.wav", 120, 150, PlayedPitch::kFollowsTempo);
    ASSERT_TRUE(heard.WaitForTheEnd(kGuard));
    ASSERT_TRUE(heard.ended) << heard.failure;
    const bool ranDry = player.figures().underruns > 0;
    const std::vector<int16_t> recorded = server.StopRecording();
    if (ranDry) GTEST_SKIP() << kRanDry;

    // Aligned between two clicks.
    const std::optional<std::ptrdiff_t> start = Start(recorded, copy, 2 * kRate / 5);
    ASSERT_TRUE(start) << "the copy was not heard";
    std::vector<double> click;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(copy.size()); i += 2) {
        const std::ptrdiff_t at = *start + i;
        const bool inRecording = at >= 0 && at < static_cast<std::ptrdiff_t>(recorded.size());
        click.push_back(inRecording ? recorded[static_cast<std::size_t>(at)] - copy[i] : 0);
    }
    std::vector<std::size_t> onsets;
    std::vector<double> peaks;
    for (std::size_t i = 0; i < click.size(); ++i) {
        if (std::abs(click[i]) < 300) continue;
        double peak = 0;
        for (std::size_t k = i; k < std::min(click.size(), i + kRate / 50); ++k)
            peak = std::max(peak, std::abs(click[k]));
        onsets.push_back(i);
        peaks.push_back(peak);
        i += kRate / 10;
    }
    ASSERT_EQ(onsets.size(), beats.frames.size());
    for (std::size_t b = 0; b < onsets.size(); ++b) {
        const double due = static_cast<double>(beats.frames[b]) / 1.25;
        EXPECT_NEAR(static_cast<double>(onsets[b]), due, 3) << "beat " << b;
        const bool accented = b % 4 == 1;  // the bar's first beats: 1, 5 and 9
        EXPECT_NEAR(peaks[b], (accented ? 0.5 : 0.3) * 32768, 0.06 * 32768) << "beat " << b;
    }
}

// A loop too short to go round (under 50 ms) is none: the song plays to its end.
TEST_F(PracticeTest, ALoopTooShortToGoRoundLetsTheSongPlayOn) {
    WriteSound(folder / "tones.wav", SecondTones(1));
    HeardSink heard;
    Player player(heard);
    player.SetLoop(Passage{1000, 1000 + kRate / 25});
    player.Play(folder / "tones.wav", 100, 200, PlayedPitch::kKept);
    ASSERT_TRUE(heard.WaitForTheEnd(kGuard));
    EXPECT_TRUE(heard.ended) << heard.failure;
    EXPECT_TRUE(heard.passes.empty());
}

}  // namespace
