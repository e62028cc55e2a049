// A song's overview: each column's lowest and highest sample of each of its first two channels,
// read in stretches side by side as in one, and the readers' errors.
#include <gtest/gtest.h>

#include <cmath>

#include "soundfile/PeakSummary.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

// Three channels for `seconds`: left a sine rising in level over the song, right half its level,
// the third full scale (not summarised); the second quarter silent.
Sound Rising(double seconds) {
    Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100, {}};
    const auto frames = static_cast<int64_t>(seconds * 44100);
    for (int64_t i = 0; i < frames; ++i) {
        const bool silent = i >= frames / 4 && i < frames / 2;
        const double level = silent ? 0 : 0.9 * static_cast<double>(i) / frames;
        const double s = std::sin(2 * M_PI * 441 * static_cast<double>(i) / 44100);
        sound.samples.push_back(std::round(32767 * level * s));
        sound.samples.push_back(std::round(32767 * level / 2 * s));
        sound.samples.push_back(32767);
    }
    return sound;
}

TEST(PeakSummaryTest, EachColumnHoldsItsLowestAndHighestOfTheFirstTwoChannels) {
    TemporaryFolder folder;
    // 10 s is read in one stretch, 60 s in several.
    for (const double seconds : {10.0, 60.0}) {
        SCOPED_TRACE(seconds);
        WriteSound(folder / "rising.wav", Rising(seconds));
        const PeakSummary summary = ReadPeakSummary(folder / "rising.wav", 400);
        EXPECT_EQ(summary.frames, static_cast<int64_t>(seconds * 44100));
        EXPECT_EQ(summary.rate, 44100);
        ASSERT_EQ(summary.channels, 2);
        ASSERT_EQ(summary.low.size(), 800u);
        for (int column = 0; column < 400; ++column) {
            const bool silent = column >= 100 && column < 200;
            // The column's loudest is at its end.
            const double level = silent ? 0 : 0.9 * (column + 1) / 400.0;
            for (int c = 0; c < 2; ++c) {
                const double expected = c == 0 ? level : level / 2;
                const std::size_t k = static_cast<std::size_t>(column * 2 + c);
                EXPECT_NEAR(summary.high[k], expected, 0.01) << column << " " << c;
                EXPECT_NEAR(summary.low[k], -expected, 0.01) << column << " " << c;
            }
        }
    }
}

// An MP3 read in stretches, each from a seek, gives what its frames decoded whole into a WAV
// give.
TEST(PeakSummaryTest, AnMp3ReadInStretchesAgreesWithItsFramesDecodedWhole) {
    TemporaryFolder folder;
    WriteSound(folder / "rising.wav", Rising(60));
    const auto ffmpeg = [&](const std::string& from, const std::string& to) {
        return RunProgram("/usr/bin/ffmpeg",
                          {"-v", "error", "-y", "-i", folder / from, "-ac", "2", folder / to})
            .status;
    };
    ASSERT_EQ(ffmpeg("rising.wav", "rising.mp3"), 0);
    ASSERT_EQ(ffmpeg("rising.mp3", "decoded.wav"), 0);
    const PeakSummary read = ReadPeakSummary(folder / "rising.mp3", 200);
    const PeakSummary whole = ReadPeakSummary(folder / "decoded.wav", 200);
    ASSERT_EQ(read.channels, 2);
    ASSERT_EQ(read.high.size(), whole.high.size());
    for (std::size_t k = 0; k < read.high.size(); ++k) {
        EXPECT_NEAR(read.high[k], whole.high[k], 0.01) << k / 2;
        EXPECT_NEAR(read.low[k], whole.low[k], 0.01) << k / 2;
    }
    EXPECT_GT(read.high[300], 0.4);
}

TEST(PeakSummaryTest, ASongShorterThanItsColumnsAndFilesThatAreNoSongs) {
    TemporaryFolder folder;
    WriteBytes(folder / "three.wav", CanonicalWave({{1000, -1000}, {2000, -2000}, {3000, -3000}}));
    const PeakSummary summary = ReadPeakSummary(folder / "three.wav", 10);
    EXPECT_EQ(summary.frames, 3);
    int reached = 0;
    for (int column = 0; column < 10; ++column)
        if (summary.low[static_cast<std::size_t>(column * 2)] <=
            summary.high[static_cast<std::size_t>(column * 2)])
            ++reached;
    EXPECT_EQ(reached, 3);
    WriteBytes(folder / "bad.wav", {'n', 'o'});
    EXPECT_EQ(ErrorMessage([&] { ReadPeakSummary(folder / "bad.wav", 10); }),
              "Die Quelldatei ist keine lesbare Audiodatei (Format nicht erkannt)");
    EXPECT_EQ(ErrorMessage([&] { ReadPeakSummary(folder / "none.wav", 10); }),
              "Datei nicht gefunden");
}

}  // namespace
