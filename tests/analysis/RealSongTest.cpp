// Tempo detection on songs that sound like records: a drum kit, bass and chords from a General
// MIDI soundfont, played with human timing, in 4/4, 3/4 and swing, with an intro without drums;
// some heard through an MP3 copy; 12/8 and a son, whose tracked pulse may be a related one; and
// grooves whose straight eighths measure the beat closer than its own attacks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/DetectTempo.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RenderedSong.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

struct RealSong {
    const char* name;
    ComposedSong song;
    TempoRange range;
    double expected;   // BPM
    bool mp3 = false;  // heard through an MP3 copy, whose encoder smears the attacks
};

void PrintTo(const RealSong& song, std::ostream* out) { *out << song.name; }

class RealSongTempo : public testing::TestWithParam<RealSong> {
protected:
    TemporaryFolder folder;
};

TEST_P(RealSongTempo, IsFoundWithinTwentiethOfABeatAMinute) {
    const RealSong& song = GetParam();
    std::string why;
    ASSERT_TRUE(RenderSong(song.song, folder / "song.wav", why)) << why;
    std::string path = folder / "song.wav";
    if (song.mp3) {
        Sound sound = ReadSound(path);
        sound.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        path = folder / "song.mp3";
        WriteSound(path, sound);
    }
    RecordingSink sink;
    const TempoEstimate estimate = DetectTempo(path, sink, song.range);
    // A twentieth of a beat a minute of the song's own tempo: doubled with the tempo.
    EXPECT_NEAR(estimate.bpm, song.expected, 0.05 * song.expected / song.song.bpm);
    EXPECT_GE(estimate.confidence, kLeastConfidence);
    EXPECT_EQ(sink.finished, 1);
}

constexpr TempoRange kUsual{};

INSTANTIATE_TEST_SUITE_P(
    Table, RealSongTempo,
    testing::Values(
        // 3 ticks: 7 ms at 126 BPM
        RealSong{"Rock", {"8Beat", 126.4, 24, 3, false}, kUsual, 126.4},
        RealSong{"JazzWaltz", {"JazzWaltz", 148.6, 28, 4, false}, kUsual, 148.6},
        RealSong{"SwingAfterPads", {"Swing", 93.25, 24, 4, true}, kUsual, 93.25},
        RealSong{"BossaNova", {"BossaNova", 112.8, 24, 3, false}, kUsual, 112.8},
        RealSong{"RockAsMp3", {"8Beat", 126.4, 24, 3, false}, kUsual, 126.4, true},
        RealSong{"SwingAfterPadsAsMp3", {"Swing", 93.25, 24, 4, true}, kUsual, 93.25, true},
        RealSong{"BossaNovaAsMp3", {"BossaNova", 112.8, 24, 3, false}, kUsual, 112.8, true},
        // The tracker locks onto a pulse that the music also keeps, at 3/2 or 2/3 of its beat: a
        // 12/8 ballad heard in twos of its triplets, a son's tresillo bass heard as its beat.
        RealSong{"Ballad12Over8", {"Ballad128", 60.5, 32, 4, false}, kUsual, 121},
        RealSong{"SonTresillo", {"Son", 148, 48, 3, false}, kUsual, 148},
        // Straight eighths under a beat of strummed and smeared attacks: the beat is measured
        // closer on them.
        RealSong{"SpiritualOnItsEighths", {"PopSpiritual", 157.5, 24, 4, false}, kUsual, 157.5},
        RealSong{"GypsyJazzOnItsEighths", {"GypsyJazz", 155, 24, 4, false}, kUsual, 155},
        // The range chooses the octave where the music's pulse lies outside it.
        RealSong{"RockInASlowRange", {"8Beat", 126.4, 24, 3, false}, {40, 100}, 63.2},
        RealSong{"RockInAFastRange", {"8Beat", 126.4, 24, 3, false}, {130, 300}, 252.8}),
    [](const testing::TestParamInfo<RealSong>& info) { return std::string(info.param.name); });

// The song compressed hard and made loud, as records of dense music are.
ProgramRun MasterLoud(const std::string& song, const std::string& loud) {
    return RunProgram("/usr/bin/sox", {song, "-b", "16", loud, "compand", "0.005,0.1",
                                       "-70,-70,-40,-20,-20,-9,0,-4", "gain", "-n", "-0.3"});
}

// Piano and bass in dotted sixteenths right through the bar lines (they meet the bar again after
// three) over half-time drums and soft sixteenth hats, mastered loud: the curve repeats most after
// each of the figure's steps, but the bar, which that pulse does not divide, tells the beat.
TEST(DottedFigureOverHalfTimeDrums, IsHeardInTheBeatThatDividesTheBar) {
    const std::string groove = R"(SeqClear
Time 4
SeqSize 3
Begin Drum-Kick
 Tone KickDrum1
 Sequence {1 0 100}
End
Begin Drum-Snare
 Tone SnareDrum1
 Sequence {3 0 90}
End
Begin Drum-CHH
 Tone ClosedHiHat
 Sequence {1 0 45; 1.25 0 45; 1.5 0 45; 1.75 0 45; 2 0 45; 2.25 0 45; 2.5 0 45; 2.75 0 45; 3 0 45; 3.25 0 45; 3.5 0 45; 3.75 0 45; 4 0 45; 4.25 0 45; 4.5 0 45; 4.75 0 45}
End
Begin Arpeggio
 Voice Piano1
 Octave 5
 Sequence {1 16 90; 1.75 16 90; 2.5 16 90; 3.25 16 90; 4 16 90; 4.75 16 90} / {1.5 16 90; 2.25 16 90; 3 16 90; 3.75 16 90; 4.5 16 90} / {1.25 16 90; 2 16 90; 2.75 16 90; 3.5 16 90; 4.25 16 90}
End
Begin Bass
 Voice FingeredBass
 Octave 3
 Sequence {1 8 1 100; 1.75 8 1 100; 2.5 8 1 100; 3.25 8 1 100; 4 8 1 100; 4.75 8 1 100} / {1.5 8 1 100; 2.25 8 1 100; 3 8 1 100; 3.75 8 1 100; 4.5 8 1 100} / {1.25 8 1 100; 2 8 1 100; 2.75 8 1 100; 3.5 8 1 100; 4.25 8 1 100}
End
DefGroove DottedOverHalfTime
)";
    for (const double bpm : {118.0, 126.0}) {
        TemporaryFolder folder;
        std::string why;
        ASSERT_TRUE(
            RenderSong({"DottedOverHalfTime", bpm, 24, 3, false, groove}, folder / "song.wav", why))
            << why;
        const ProgramRun loud = MasterLoud(folder / "song.wav", folder / "loud.wav");
        ASSERT_EQ(loud.status, 0) << loud.err;
        RecordingSink sink;
        // Not the figure's 4/3 of the beat.
        EXPECT_NEAR(DetectTempo(folder / "loud.wav", sink).bpm, bpm, 0.05) << bpm;
    }
}

// Fast, dense band songs (MMA's own metal and 16-beat songs, distorted guitars and double-time
// drums) played at 168 to 196 BPM and mastered loud: found, to a twentieth of a beat a minute,
// not refused.
TEST(FastDenseSongs, AreFoundNotRefused) {
    const struct {
        const char* song;
        double bpm;
    } cases[] = {{"metal1", 172}, {"metal2", 186}, {"metal1", 196}, {"16beat1", 168}};
    for (const auto& c : cases) {
        TemporaryFolder folder;
        std::string why;
        ASSERT_TRUE(RenderMidi(std::string("/usr/share/mma/lib/pflib/") + c.song + ".mid", c.bpm,
                               folder / "song.wav", why))
            << why;
        const ProgramRun loud = MasterLoud(folder / "song.wav", folder / "loud.wav");
        ASSERT_EQ(loud.status, 0) << loud.err;
        RecordingSink sink;
        const TempoEstimate estimate = DetectTempo(folder / "loud.wav", sink);
        const double inRange = c.bpm > 180 ? c.bpm / 2 : c.bpm;
        EXPECT_NEAR(estimate.bpm, inRange, 0.05) << c.song << " at " << c.bpm;
        EXPECT_GE(estimate.confidence, kLeastConfidence) << c.song << " at " << c.bpm;
    }
}

// Three against two: a hit every three and one every two of a 0.2 s tatum, the rarer louder, so
// that a pulse at 100 BPM and one at 150 are kept about as strongly. An answer still, one of the
// two, and a confidence that says it is unsure.
TEST(RelatedPulses, AsStrongAsEachOtherGiveAnAnswerSaidToBeUnsure) {
    TemporaryFolder folder;
    const int rate = 44100;
    Sound song{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, {}};
    song.samples.assign(static_cast<std::size_t>(40 * rate), 0);
    std::mt19937 random(5);
    std::normal_distribution<double> white(0, 1);
    const auto hit = [&](double at, double hz, double level) {
        const auto start = static_cast<std::size_t>(at * rate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.08 * rate); ++i) {
            const double t = static_cast<double>(i) / rate;
            song.samples[start + i] += std::lrint(
                level * (std::sin(2 * M_PI * hz * t) + 0.5 * white(random)) * std::exp(-t * 40));
        }
    };
    for (int tatum = 0; tatum < 195; ++tatum) {
        if (tatum % 3 == 0) hit(tatum * 0.2, 180, 9300);  // the rarer a little louder
        if (tatum % 2 == 0) hit(tatum * 0.2, 240, 8000);
    }
    WriteSound(folder / "song.wav", song);
    RecordingSink sink;
    const TempoEstimate estimate = DetectTempo(folder / "song.wav", sink);
    const bool slower = std::fabs(estimate.bpm - 100) < 0.1;
    const bool faster = std::fabs(estimate.bpm - 150) < 0.1;
    EXPECT_TRUE(slower || faster) << estimate.bpm;
    EXPECT_LE(estimate.confidence, 0.7);
    EXPECT_EQ(sink.finished, 1);
}

// A slow song whose beat's halves are kept by every part's eighths (a blues at 88, a 12/8 blues at
// 72) reads as well at twice its tempo: whichever level it gives, it says it is unsure, so that a
// tag is not written at the wrong octave; a fast song whose half beats the onset curve holds as
// strongly as its beats (a jive at 172) stays sure at its tempo.
TEST(SlowAndFastSongs, AreSureOnlyWhereTheMusicTellsTheOctave) {
    const struct {
        ComposedSong song;
        bool sure;
    } cases[] = {{{"Blues", 88, 32, 4, false}, false},
                 {{"Blues128", 72, 24, 4, false}, false},
                 {{"Jive", 172.25, 48, 3, false}, true}};
    for (const auto& c : cases) {
        TemporaryFolder folder;
        std::string why;
        ASSERT_TRUE(RenderSong(c.song, folder / "song.wav", why)) << why;
        RecordingSink sink;
        const TempoEstimate read = DetectTempo(folder / "song.wav", sink);
        const double bpm = c.song.bpm;
        EXPECT_TRUE(std::fabs(read.bpm - bpm) < 0.1 || std::fabs(read.bpm - 2 * bpm) < 0.2)
            << c.song.groove << ": " << read.bpm;
        if (c.sure) {
            EXPECT_NEAR(read.bpm, bpm, 0.1) << c.song.groove;
            EXPECT_GT(read.confidence, kSureAbove) << c.song.groove;
        } else if (std::fabs(read.bpm - bpm) >= 0.1) {
            EXPECT_LE(read.confidence, kSureAbove) << c.song.groove << ": " << read.bpm;
        }
    }
}

}  // namespace
