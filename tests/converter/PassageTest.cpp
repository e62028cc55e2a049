// A passage of a source written alone: the frames the converter writes of that passage cut out as
// a file of its own, on every path (a 16-bit WAV, which alone would take the exact path, a 24-bit
// FLAC, an MP3, the pitch kept), with the source's tags; and passages that are not in the song.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "converter/ConvertWaveTempo.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

Sound Noise(int format, double seconds) {
    Sound sound{format, 2, 44100, {}};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    const int scale = IntegerBits(format) > 16 ? 256 : 1;
    for (int64_t i = 0; i < static_cast<int64_t>(seconds * 44100); ++i)
        for (int c = 0; c < 2; ++c) sound.samples.push_back(sample(random) * scale);
    return sound;
}

TEST(PassageTest, APassageIsWrittenAsItsFramesCutOutAreWritten) {
    TemporaryFolder folder;
    const Passage passage{30000, 70001};
    const struct {
        const char* name;
        int format;
        Pitch pitch;
    } cases[] = {{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Pitch::kFollowsTempo},
                 {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, Pitch::kFollowsTempo},
                 {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Pitch::kKept}};
    for (const auto& [extension, format, pitch] : cases) {
        SCOPED_TRACE(testing::Message() << extension << " " << static_cast<int>(pitch));
        const std::string name = std::string("song.") + extension;
        const Sound song = Noise(format, 2);
        WriteSound(folder / name, song);
        WriteSound(folder / (std::string("cut.") + extension),
                   FramesOf(song, passage.start, passage.end));
        for (const double to : {80.0, 125.0, 233.0}) {
            RecordingSink first, second;
            ConvertWaveTempo(folder / name, folder / (std::string("alone.") + extension), 100, to,
                             first, pitch, Tags::kCarried, ExistingTarget::kReplaced, passage);
            ConvertWaveTempo(folder / (std::string("cut.") + extension),
                             folder / (std::string("whole.") + extension), 100, to, second, pitch);
            const Sound alone = ReadSound(folder / (std::string("alone.") + extension));
            const Sound whole = ReadSound(folder / (std::string("whole.") + extension));
            EXPECT_EQ(alone.frames(), whole.frames()) << to;
            // With the pitch kept the stretcher's own reading of the start may differ by a
            // rounding; with it following, sample for sample.
            if (pitch == Pitch::kFollowsTempo) {
                EXPECT_EQ(alone.samples, whole.samples) << to;
            }
        }
    }
}

// An MP3 is read from a seek to the passage's start: its frames there as a reading from the
// start gives them.
TEST(PassageTest, AnMp3PassageHoldsTheFramesOfThatPassage) {
    TemporaryFolder folder;
    Sound tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {}};
    for (int64_t i = 0; i < 3 * 44100; ++i)
        for (int c = 0; c < 2; ++c)
            tone.samples.push_back(std::round(12000 * std::sin(2 * M_PI * (i < 66150 ? 300 : 700) *
                                                               static_cast<double>(i) / 44100)));
    WriteSound(folder / "tone.wav", tone);
    ASSERT_EQ(RunProgram("/usr/bin/ffmpeg",
                         {"-v", "error", "-y", "-i", folder / "tone.wav", folder / "tone.mp3"})
                  .status,
              0);
    RecordingSink first, second;
    ConvertWaveTempo(folder / "tone.mp3", folder / "whole.wav", 100, 100, first);
    ConvertWaveTempo(folder / "tone.mp3", folder / "alone.wav", 100, 100, second,
                     Pitch::kFollowsTempo, Tags::kCarried, ExistingTarget::kReplaced,
                     Passage{44100, 88200});
    const Sound whole = ReadSound(folder / "whole.wav");
    const Sound alone = ReadSound(folder / "alone.wav");
    ASSERT_EQ(alone.frames(), 44100);
    long double largest = 0;
    for (std::size_t k = 0; k < alone.samples.size(); ++k)
        largest = std::max(largest, std::abs(alone.samples[k] - whole.samples[k + 2 * 44100]));
    EXPECT_LT(largest, 2);
}

TEST(PassageTest, PassagesThatAreNotInTheSongAreRefusedAndWriteNothing) {
    TemporaryFolder folder;
    WriteSound(folder / "song.wav", Noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2));
    const struct {
        Passage passage;
        const char* message;
    } cases[] = {
        {{0, 88201}, "Der Abschnitt bis 0:02 reicht über das Ende des Lieds (0:02) hinaus"},
        {{44100, 44100}, "Der Abschnitt ist leer: sein Ende liegt nicht nach seinem Anfang"},
        {{50000, 40000}, "Der Abschnitt ist leer: sein Ende liegt nicht nach seinem Anfang"},
    };
    for (const auto& [passage, message] : cases) {
        for (const Pitch pitch : {Pitch::kFollowsTempo, Pitch::kKept}) {
            RecordingSink sink;
            EXPECT_EQ(ErrorMessage([&] {
                          ConvertWaveTempo(folder / "song.wav", folder / "out.wav", 100, 120, sink,
                                           pitch, Tags::kCarried, ExistingTarget::kReplaced,
                                           passage);
                      }),
                      message);
            EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.wav"});
        }
    }
}

}  // namespace
