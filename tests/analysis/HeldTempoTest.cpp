// What a song does most: a song whose middle third is faster reads the tempo of the other two
// thirds, said to be unsure, where the same song at one tempo is sure; and sound without attacks
// (two steady tones) is refused as noise is, by the tempo and by the beats.
#include <gtest/gtest.h>

#include "analysis/DetectBeats.h"
#include "analysis/DetectTempo.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RenderedSong.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

TEST(SteppedSongs, ReadTheTempoTheyHoldLongestAndAreUnsure) {
    const struct {
        int middle;  // BPM of the middle third; 120 before and after
        bool unsure;
    } cases[] = {{132, true}, {126, true}, {120, false}};
    for (const auto& c : cases) {
        TemporaryFolder folder;
        std::string why;
        ASSERT_TRUE(RenderSteppedSong("8Beat", {{120, 10}, {c.middle, 11}, {120, 10}}, 3,
                                      folder / "song.wav", why))
            << why;
        RecordingSink sink;
        const TempoEstimate read = DetectTempo(folder / "song.wav", sink);
        EXPECT_NEAR(read.bpm, 120, 0.1) << c.middle;
        EXPECT_GE(read.confidence, kLeastConfidence) << c.middle;
        if (c.unsure) {
            EXPECT_LE(read.confidence, kSureAbove) << c.middle;
        } else {
            EXPECT_GT(read.confidence, kSureAbove) << c.middle;
        }
    }
}

TEST(SteadyTones, AreRefusedAsNoiseIs) {
    TemporaryFolder folder;
    const int rate = 44100;
    Sound tones{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, {}};
    for (int i = 0; i < 30 * rate; ++i) {
        const double t = static_cast<double>(i) / rate;
        tones.samples.push_back(
            std::lrint(5000 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 660 * t))));
    }
    WriteSound(folder / "tones.wav", tones);
    RecordingSink sink;
    EXPECT_EQ(ErrorMessage([&] { DetectTempo(folder / "tones.wav", sink); }),
              "Kein gleichmäßiges Tempo erkannt");
    EXPECT_EQ(ErrorMessage([&] { DetectBeats(folder / "tones.wav", sink); }),
              "Kein gleichmäßiges Tempo erkannt");
}

}  // namespace
