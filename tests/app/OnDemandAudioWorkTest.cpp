/*
 * Checks the audio work that is reached through a loadable module against the same work linked
 * into the test. Both objects offer the same calls, so one source goes through each and the files
 * and progress reports are compared. The other tests cover the error paths: messages raised inside
 * the module must arrive unchanged, and a module that does not load must fail when it is used, not
 * when the object is made.
 */
#include <gtest/gtest.h>

#include "app/DirectAudioWork.h"
#include "app/OnDemandAudioWork.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SongMaker.h"
#include "tests/support/TemporaryFolder.h"

namespace {

class OnDemandAudioWorkTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // The build supplies the module's path through this macro.
    const OnDemandAudioWork loaded{TEMPOLOT_AUDIO_MODULE};
    const DirectAudioWork direct;
};

TEST_F(OnDemandAudioWorkTest, TheModuleConvertsAndDetectsAsTheLinkedCodeDoes) {
    SongPattern song{123.45, 20};
    song.bass = true;
    WriteSound(folder / "song.flac", MakeSong(song));
    for (const Pitch pitch : {Pitch::kFollowsTempo, Pitch::kKept}) {
        RecordingSink viaModule, linked;
        loaded.ConvertWaveTempo(folder / "song.flac", folder / "module.wav", 123.45, 128, viaModule,
                                pitch);
        direct.ConvertWaveTempo(folder / "song.flac", folder / "linked.wav", 123.45, 128, linked,
                                pitch);
        EXPECT_EQ(ReadBytes(folder / "module.wav"), ReadBytes(folder / "linked.wav"));
        // Equal files alone would not show that progress passes through the module unchanged, so
        // the reports are compared too.
        EXPECT_EQ(viaModule.reports, linked.reports);
        EXPECT_EQ(viaModule.finished, 1);
    }

    RecordingSink detecting;
    const TempoEstimate estimate = loaded.DetectTempo(folder / "song.flac", detecting);
    EXPECT_NEAR(estimate.bpm, 123.45, 0.02);
    EXPECT_GE(estimate.confidence, kLeastConfidence);
    EXPECT_EQ(detecting.finished, 1);
}

TEST_F(OnDemandAudioWorkTest, ErrorsFromInsideTheModuleKeepTheirMessages) {
    Sound silence{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, {}};
    // Twenty seconds of zeros in one channel: a readable file with no beat to find.
    silence.samples.assign(20 * 44100, 0);
    WriteSound(folder / "silence.wav", silence);
    RecordingSink sink;
    EXPECT_EQ(ErrorMessage([&] { loaded.DetectTempo(folder / "silence.wav", sink); }),
              "Kein gleichmäßiges Tempo erkannt");
    EXPECT_EQ(ErrorMessage([&] {
                  loaded.ConvertWaveTempo(folder / "none.wav", folder / "out.wav", 120, 130, sink,
                                          Pitch::kFollowsTempo);
              }),
              "Datei nicht gefunden");
    // Neither failed call may leave a file behind, so the source is still alone in the folder.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"silence.wav"});
}

TEST_F(OnDemandAudioWorkTest, AModuleThatCannotBeLoadedFailsEachCallWithItsName) {
    const std::string missing = folder / "tempolot-audio.so";
    const struct {
        // The first path names no file; the second names a module that loads but lacks the entry,
        // so the reason must contain the entry's name.
        std::string path;
        const char* reason;
    } cases[] = {{missing, "No such file"}, {TEMPOLOT_MODULE_WITHOUT_ENTRY, "TempolotAudioWork"}};
    for (const auto& c : cases) {
        const OnDemandAudioWork work(c.path);
        RecordingSink sink;
        // The second call shows that a failed load is reported again and not only the first time.
        for (int call = 0; call < 2; ++call) {
            const std::string message = ErrorMessage([&] { work.DetectTempo("song.wav", sink); });
            // rfind with position 0 can match only at the start, so this is a prefix test; the
            // system's own reason follows the bracket.
            EXPECT_EQ(
                message.rfind(
                    "Die Programmbibliothek '" + c.path + "' konnte nicht geladen werden (", 0),
                0u)
                << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_TRUE(sink.reports.empty());
    }
}

}  // namespace
