// Tempo detection on songs that sound like records: a drum kit, bass and chords from a General
// MIDI soundfont, played with human timing, in 4/4, 3/4 and swing, with an intro without drums;
// some heard through an MP3 copy.
#include <gtest/gtest.h>

#include "analysis/DetectTempo.h"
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
        // The range chooses the octave where the music's pulse lies outside it.
        RealSong{"RockInASlowRange", {"8Beat", 126.4, 24, 3, false}, {40, 100}, 63.2},
        RealSong{"RockInAFastRange", {"8Beat", 126.4, 24, 3, false}, {130, 300}, 252.8}),
    [](const testing::TestParamInfo<RealSong>& info) { return std::string(info.param.name); });

}  // namespace
