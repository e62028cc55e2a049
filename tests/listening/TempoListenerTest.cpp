// The tempo heard as the sound comes: drum loops drawn here and songs rendered from MIDI grooves
// locked within 6 s and held within 0.2 BPM, a change of tempo followed, the beats given out in
// step with the tempo, and silence, noise and a held chord giving none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "listening/TempoListener.h"
#include "tests/support/RenderedSong.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

struct Reading {
    double seconds;
    std::optional<double> bpm;
};

// The sound's channels mixed, as floats at full scale 1.
std::vector<float> Mono(const Sound& sound) {
    const double full =
        IntegerBits(sound.format) > 0 ? std::ldexp(1.0, IntegerBits(sound.format) - 1) : 1;
    std::vector<float> mono;
    for (int64_t f = 0; f < sound.frames(); ++f) {
        double sum = 0;
        for (int c = 0; c < sound.channels; ++c)
            sum += static_cast<double>(
                sound.samples[static_cast<std::size_t>(f * sound.channels + c)]);
        mono.push_back(static_cast<float>(sum / sound.channels / full));
    }
    return mono;
}

// The readings once a second of heard sound, fed as a sound input gives it, in pieces.
std::vector<Reading> Heard(TempoListener& listener, const std::vector<float>& mono,
                           std::vector<double>* beats = nullptr) {
    constexpr std::size_t kPiece = 441;
    std::vector<Reading> readings;
    const double start = listener.heardSeconds();
    for (std::size_t at = 0; at < mono.size(); at += kPiece) {
        const auto count = static_cast<int>(std::min(kPiece, mono.size() - at));
        const auto before = static_cast<long>(listener.heardSeconds());
        listener.Feed(mono.data() + at, count);
        if (static_cast<long>(listener.heardSeconds()) > before)
            readings.push_back({listener.heardSeconds() - start, listener.tempo().bpm});
        if (beats) {
            const std::vector<double> taken = listener.TakeBeats();
            beats->insert(beats->end(), taken.begin(), taken.end());
        }
    }
    return readings;
}

// Whether `bpm` lies within 1 % of `stated` or of its octave.
bool Near(std::optional<double> bpm, double stated) {
    const double octaves[] = {0.5, 1, 2};
    return bpm && std::any_of(std::begin(octaves), std::end(octaves), [&](double octave) {
               return std::fabs(*bpm / (stated * octave) - 1) <= 0.01;
           });
}

// The goals of a song heard from its start: every reading from 6 s on within 1 % (or an octave),
// the median of the last 8 within 0.2 BPM of the stated tempo at the level read.
void ExpectLockedAndHeld(const std::vector<Reading>& readings, double stated) {
    constexpr double kLockedBy = 6;
    for (const Reading& r : readings) {
        if (r.seconds >= kLockedBy) {
            EXPECT_TRUE(Near(r.bpm, stated))
                << "at " << r.seconds << " s: " << (r.bpm ? *r.bpm : 0) << " for " << stated;
        }
    }
    ASSERT_GE(readings.size(), 8u);
    std::vector<double> last;
    for (auto it = readings.end() - 8; it != readings.end(); ++it)
        last.push_back(it->bpm.value_or(0));
    std::nth_element(last.begin(), last.begin() + 4, last.end());
    const double median = last[4];
    const double level = stated * std::exp2(std::round(std::log2(median / stated)));
    EXPECT_NEAR(median, level, 0.2);
}

struct DrawnLoop {
    const char* name;
    SongPattern pattern;
};

void PrintTo(const DrawnLoop& loop, std::ostream* out) { *out << loop.name; }

class DrawnLoopHeard : public testing::TestWithParam<DrawnLoop> {};

TEST_P(DrawnLoopHeard, LocksWithinSixSecondsAndHoldsTheTempo) {
    const SongPattern& p = GetParam().pattern;
    TempoListener listener(p.rate);
    ExpectLockedAndHeld(Heard(listener, Mono(MakeSong(p))), p.bpm);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DrawnLoopHeard,
    testing::Values(DrawnLoop{"Slow", {.bpm = 72.5, .seconds = 24}},
                    DrawnLoop{"Middle", {.bpm = 118.3, .seconds = 24, .bass = true}},
                    DrawnLoop{"Fast", {.bpm = 171.4, .seconds = 24}},
                    DrawnLoop{"Swung", {.bpm = 96.7, .seconds = 24, .swing = 0.3}},
                    DrawnLoop{"Noisy", {.bpm = 134.2, .seconds = 24, .noise = 0.05}},
                    DrawnLoop{"KickOnly",
                              {.bpm = 88.8, .seconds = 24, .snare = false, .hihat = false}},
                    DrawnLoop{"At48k", {.bpm = 126, .seconds = 24, .rate = 48000}}),
    [](const testing::TestParamInfo<DrawnLoop>& info) { return std::string(info.param.name); });

struct RenderedCase {
    const char* name;
    ComposedSong song;
    int beatsInABar = 4;
};

void PrintTo(const RenderedCase& c, std::ostream* out) { *out << c.name; }

class RenderedSongHeard : public testing::TestWithParam<RenderedCase> {
protected:
    TemporaryFolder folder;
};

TEST_P(RenderedSongHeard, LocksWithinSixSecondsAndHoldsTheTempo) {
    const ComposedSong& song = GetParam().song;
    std::string why;
    ASSERT_TRUE(RenderSong(song, folder / "song.wav", why)) << why;
    std::vector<float> sound = Mono(ReadSound(folder / "song.wav"));
    // The last chord's ring after the song keeps no beat.
    sound.resize(std::min(
        sound.size(),
        static_cast<std::size_t>(song.bars * GetParam().beatsInABar * 60 / song.bpm * 44100)));
    TempoListener listener(44100);
    ExpectLockedAndHeld(Heard(listener, sound), song.bpm);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenderedSongHeard,
    testing::Values(RenderedCase{"Rock", {"8Beat", 126.4, 16, 3, false}},
                    RenderedCase{"BossaNova", {"BossaNova", 112.8, 16, 3, false}},
                    RenderedCase{"Swing", {"Swing", 93.25, 12, 4, false}},
                    RenderedCase{"JazzWaltz", {"JazzWaltz", 148.6, 20, 4, false}, 3}),
    [](const testing::TestParamInfo<RenderedCase>& info) { return std::string(info.param.name); });

// One song after another at another tempo, without a pause, as a DJ mixes them.
TEST(ChangeOfTempo, IsFollowedWithinSixSeconds) {
    const struct { double from, to; } cases[] = {{100, 132}, {140, 87}, {120, 123}, {104.5, 131.2}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        TempoListener listener(44100);
        ExpectLockedAndHeld(Heard(listener, Mono(MakeSong({.bpm = from, .seconds = 16}))), from);
        ExpectLockedAndHeld(
            Heard(listener, Mono(MakeSong({.bpm = to, .seconds = 20, .bass = true}))), to);
    }
}

TEST(HeardBeats, FollowOneAnotherAtTheTempoHeard) {
    constexpr double kBpm = 105;
    TempoListener listener(44100);
    std::vector<double> beats;
    Heard(listener, Mono(MakeSong({.bpm = kBpm, .seconds = 20})), &beats);
    ASSERT_GE(beats.size(), 25u);
    for (std::size_t i = 1; i < beats.size(); ++i)
        EXPECT_NEAR(beats[i] - beats[i - 1], 60 / kBpm, 0.01) << "beat " << i;
    EXPECT_LT(beats.back(), 20);
    EXPECT_GT(beats.back(), 20 - 1.5);
}

// Beatless sound of a few kinds, alone or after a song.
std::vector<float> Beatless(int kind, double seconds) {
    std::vector<float> sound(static_cast<std::size_t>(seconds * 44100), 0.0f);
    std::mt19937 random(5);
    std::normal_distribution<float> white(0, 0.1f);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const double t = static_cast<double>(i) / 44100;
        if (kind == 1) sound[i] = white(random);
        if (kind == 2)
            sound[i] = static_cast<float>(
                0.1 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t)));
    }
    return sound;
}

TEST(NothingSteady, SilenceNoiseAndAHeldChordGiveNoTempo) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        TempoListener listener(44100);
        for (const Reading& r : Heard(listener, Beatless(kind, 12))) {
            EXPECT_FALSE(r.bpm) << r.seconds;
        }
    }
}

TEST(NothingSteady, SilenceAfterASongGivesNoTempoWithinThreeSeconds) {
    TempoListener listener(44100);
    ExpectLockedAndHeld(Heard(listener, Mono(MakeSong({.bpm = 128, .seconds = 12}))), 128);
    std::vector<double> beats;
    for (const Reading& r : Heard(listener, Beatless(0, 8), &beats)) {
        if (r.seconds >= 3) {
            EXPECT_FALSE(r.bpm) << r.seconds;
        }
    }
    ASSERT_FALSE(beats.empty());  // the song's last, heard whole only now
    EXPECT_LT(beats.back(), 12);
}

}  // namespace
