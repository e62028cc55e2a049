// The player through a real sound server, the test's own (PulseServer.h): what it plays, sample
// for sample or by its tones and their length, changes while it plays, the song's end, sources
// that cannot be read, and a server that is missing or goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "converter/ConvertWaveTempo.h"
#include "playback/Player.h"
#include "playback/PulseOutput.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/HeardSink.h"
#include "tests/support/LongSong.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/PulseServer.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/Steps.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"
#include "tests/support/WaveBytes.h"

namespace {

using namespace std::chrono_literals;

Sound Tone(double hertz, double seconds) {
    Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {}};
    for (int64_t i = 0; i < static_cast<int64_t>(seconds * 44100); ++i)
        for (int c = 0; c < 2; ++c)
            sound.samples.push_back(std::round(12000 * std::sin(2 * M_PI * hertz * i / 44100.0)));
    return sound;
}

class PlayerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << "pulseaudio did not start"; }

    // What the sink heard of `path` played to its end; `ranDry` tells whether the server ran out
    // of frames on the way.
    std::vector<int16_t> PlayedToTheEnd(const std::string& path, double from, double to,
                                        PlayedPitch pitch, bool& ranDry) {
        server.StartRecording();
        HeardSink heard;
        Player player(heard);
        player.Play(path, from, to, pitch);
        EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
        EXPECT_TRUE(heard.ended) << heard.failure;
        EXPECT_FALSE(player.playing());
        EXPECT_FALSE(heard.positions.empty());
        ranDry = player.figures().underruns > 0;
        return server.StopRecording();
    }

    PulseServer server;
    TemporaryFolder folder;
};

// An Apple Lossless copy of the source too, read through FFmpeg's module.
TEST_F(PlayerTest, ThePitchFollowingPlaysTheConvertersFramesSampleForSample) {
    WriteBytes(folder / "in.wav", CanonicalWave(TestFrames(44100)));
    ASSERT_EQ(RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", folder / "in.wav", "-c:a",
                                             "alac", folder / "in.m4a"})
                  .status,
              0);
    for (const auto& [to, source] :
         {std::pair{125.0, "in.wav"}, {80.0, "in.wav"}, {125.0, "in.m4a"}}) {
        SCOPED_TRACE(testing::Message() << to << " " << source);
        RecordingSink converted;
        ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 100, to, converted);
        std::vector<int16_t> expected;
        for (long double s : ReadSound(folder / "out.wav").samples)
            expected.push_back(static_cast<int16_t>(s));
        bool ranDry = false;
        const std::vector<int16_t> heard =
            PlayedToTheEnd(folder / source, 100, to, PlayedPitch::kFollowsTempo, ranDry);
        if (ranDry) GTEST_SKIP() << kRanDry;
        // Aligned at 0.1 s: the null sink, which renders ahead while idle, now and then drops
        // the first few milliseconds of a stream that starts.
        const std::ptrdiff_t from = 2 * 4410;
        const auto start = std::search(heard.begin(), heard.end(), expected.begin() + from,
                                       expected.begin() + from + 128);
        ASSERT_NE(start, heard.end()) << "the copy's frames were not heard";
        ASSERT_EQ((start - heard.begin()) % 2, 0);
        const auto rest = static_cast<std::ptrdiff_t>(expected.size()) - from;
        const auto stretch = std::min<std::ptrdiff_t>(heard.end() - start, rest);
        EXPECT_EQ(stretch, rest);
        EXPECT_TRUE(std::equal(expected.begin() + from, expected.begin() + from + stretch, start));
    }
}

TEST_F(PlayerTest, ATonesPitchFollowsOrIsKeptAndItsLengthScales) {
    WriteSound(folder / "tone.wav", Tone(440, 1));
    const struct {
        PlayedPitch pitch;
        double hertz;
    } cases[] = {{PlayedPitch::kFollowsTempo, 550}, {PlayedPitch::kKept, 440}};
    for (const auto& [pitch, hertz] : cases) {
        SCOPED_TRACE(hertz);
        bool ranDry = false;
        const Sound sounding =
            Sounding(PlayedToTheEnd(folder / "tone.wav", 120, 150, pitch, ranDry));
        if (ranDry) GTEST_SKIP() << kRanDry;
        EXPECT_NEAR(static_cast<double>(sounding.frames()) / 44100, 0.8, 0.03);
        EXPECT_NEAR(PeakNear(ChannelOf(sounding, 0), 44100, hertz), hertz, 1);
    }
}

TEST_F(PlayerTest, ChangesWhilePlayingAreHeard) {
    WriteSound(folder / "tone.wav", Tone(440, 3));
    server.StartRecording();
    HeardSink heard;
    Player player(heard);
    // The changes at source positions, as the player reports them.
    player.Play(folder / "tone.wav", 100, 100, PlayedPitch::kFollowsTempo);
    ASSERT_TRUE(heard.WaitForPosition(44100 * 8 / 10, kGuard));
    player.SetTempi(100, 150);  // 660 Hz from here on
    ASSERT_TRUE(heard.WaitForPosition(44100 * 15 / 10, kGuard));
    player.SetPitch(PlayedPitch::kKept);  // 440 Hz again, at the same speed
    EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
    const Sound sounding = Sounding(server.StopRecording());
    if (player.figures().underruns > 0) GTEST_SKIP() << kRanDry;
    const auto stretch = [&](double from, double seconds) {
        Sound part = sounding;
        part.samples.assign(
            sounding.samples.begin() + static_cast<int64_t>(from * 44100) * 2,
            sounding.samples.begin() + static_cast<int64_t>((from + seconds) * 44100) * 2);
        return ChannelOf(part, 0);
    };
    EXPECT_NEAR(PeakNear(stretch(0.1, 0.5), 44100, 440), 440, 1);
    EXPECT_NEAR(PeakNear(stretch(0.95, 0.25), 44100, 660), 660, 1);
    const double length = static_cast<double>(sounding.frames()) / 44100;
    EXPECT_NEAR(PeakNear(stretch(length - 0.4, 0.3), 44100, 440), 440, 2);
    // 0.8 s at the first speed, 2.2 s of the source at 1.5 times: about 2.27 s in all.
    EXPECT_NEAR(length, 0.8 + 2.2 / 1.5, 0.06);
    // No gap and no click where the changes came: every 5 ms of the sounding stretch holds the
    // tone, and no step from one sample to the next is steeper than the tone's own.
    const std::vector<double> left = ChannelOf(sounding, 0);
    double steepest = 0;
    for (std::size_t i = 1; i < left.size(); ++i)
        steepest = std::max(steepest, std::abs(left[i] - left[i - 1]));
    EXPECT_LT(steepest, 1.5 * 12000.0 / 32768 * 2 * M_PI * 660 / 44100);
    for (std::size_t at = 0; at + 220 <= left.size(); at += 220) {
        double loudest = 0;
        for (std::size_t i = at; i < at + 220; ++i) loudest = std::max(loudest, std::abs(left[i]));
        EXPECT_GT(loudest, 0.2) << "a gap at " << static_cast<double>(at) / 44100 << " s";
    }
}

TEST_F(PlayerTest, StopAndSeek) {
    WriteSound(folder / "tone.wav", Tone(440, 3));
    HeardSink heard;
    Player player(heard);
    player.Play(folder / "tone.wav", 100, 100, PlayedPitch::kFollowsTempo);
    EXPECT_EQ(player.frames(), 3 * 44100);
    EXPECT_EQ(player.rate(), 44100);
    player.Seek(2 * 44100);  // one second left
    server.StartRecording();
    EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
    EXPECT_TRUE(heard.ended);
    const int64_t heardFrames = Sounding(server.StopRecording()).frames();
    const bool ranDry = player.figures().underruns > 0;

    player.Play(folder / "tone.wav", 100, 100, PlayedPitch::kKept);
    ASSERT_TRUE(heard.WaitForPosition(1, kGuard));
    player.Stop();
    EXPECT_FALSE(player.playing());
    server.StartRecording();
    std::this_thread::sleep_for(200ms);  // what a listener would hear after the stop
    EXPECT_EQ(Sounding(server.StopRecording()).frames(), 0);
    if (ranDry) GTEST_SKIP() << kRanDry;  // a gap would lengthen the second heard after the seek
    EXPECT_LE(static_cast<double>(heardFrames) / 44100, 1.05);
}

TEST_F(PlayerTest, SourcesThatCannotBeReadGiveTheConvertersMessages) {
    HeardSink heard;
    Player player(heard);
    WriteBytes(folder / "bad.wav", {'n', 'o'});
    EXPECT_EQ(ErrorMessage(
                  [&] { player.Play(folder / "none.wav", 100, 120, PlayedPitch::kFollowsTempo); }),
              "Datei nicht gefunden");
    EXPECT_EQ(ErrorMessage([&] {
                  player.Play(folder.path().string(), 100, 120, PlayedPitch::kFollowsTempo);
              }),
              "Die Quelldatei ist ein Ordner");
    // libsndfile's reason in German.
    EXPECT_EQ(ErrorMessage(
                  [&] { player.Play(folder / "bad.wav", 100, 120, PlayedPitch::kFollowsTempo); }),
              "Die Quelldatei ist keine lesbare Audiodatei (Format nicht erkannt)");
    EXPECT_FALSE(player.playing());
}

TEST_F(PlayerTest, AServerThatGoesAwayStopsItWithTheReason) {
    WriteSound(folder / "tone.wav", Tone(440, 60));  // still playing when the server goes
    HeardSink heard;
    Player player(heard);
    player.Play(folder / "tone.wav", 100, 100, PlayedPitch::kFollowsTempo);
    ASSERT_TRUE(heard.WaitForPosition(1, kGuard));
    server.Kill();
    EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
    EXPECT_EQ(heard.failure, "Keine Audioausgabe verfügbar (Verbindung zum Audioserver getrennt)");
    EXPECT_FALSE(player.playing());
    // And the next try says so too.
    HeardSink next;
    Player again(next);
    again.Play(folder / "tone.wav", 100, 100, PlayedPitch::kFollowsTempo);
    EXPECT_TRUE(next.WaitForTheEnd(kGuard));
    EXPECT_EQ(next.failure, "Keine Audioausgabe verfügbar (Verbindung abgelehnt)");
    EXPECT_FALSE(again.playing());
}

// The caller is not held up: Play returns while the server has not answered, and the player
// gives up on it on its own.
TEST_F(PlayerTest, AServerThatDoesNotAnswerIsGivenUpOnWithoutHoldingUpTheCaller) {
    WriteSound(folder / "tone.wav", Tone(440, 60));
    HeardSink heard;
    Player player(heard);
    server.Pause();
    player.Play(folder / "tone.wav", 100, 100, PlayedPitch::kFollowsTempo);
    EXPECT_TRUE(player.playing());
    EXPECT_TRUE(heard.failure.empty()) << heard.failure;
    EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
    EXPECT_EQ(heard.failure, "Keine Audioausgabe verfügbar (keine Antwort des Audioservers)");
    EXPECT_FALSE(player.playing());
    player.Stop();
    server.Resume();
}

TEST_F(PlayerTest, NoStepIsHeardAtAStopASeekOrTheSongsEnd) {
    WriteSound(folder / "short.wav", Quadrature(1));
    WriteSound(folder / "long.wav", Quadrature(kGuard.count() * 2));
    enum class Event { kEnd, kStop, kSeek };
    for (const PlayedPitch pitch : {PlayedPitch::kFollowsTempo, PlayedPitch::kKept}) {
        for (const Event event : {Event::kEnd, Event::kStop, Event::kSeek}) {
            SCOPED_TRACE(testing::Message() << "event " << static_cast<int>(event) << ", pitch "
                                            << static_cast<int>(pitch));
            // What was heard, once a run kept up in real time: a busy machine gets three tries.
            const auto heardOnce = [&](bool& ranDry) {
                server.StartRecording();
                HeardSink heard;
                Player player(heard);
                player.Play(folder / (event == Event::kEnd ? "short.wav" : "long.wav"), 100, 100,
                            pitch);
                if (event == Event::kEnd) {
                    EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
                    EXPECT_TRUE(heard.ended) << heard.failure;
                } else {
                    EXPECT_TRUE(heard.WaitForPosition(44100 / 2, kGuard));
                    if (event == Event::kSeek) {
                        player.Seek(10 * 44100);
                        EXPECT_TRUE(heard.WaitForPosition(10 * 44100 + 44100 / 2, kGuard));
                    }
                }
                player.Stop();
                ranDry = player.figures().underruns > 0;
                return server.StopRecording();
            };
            bool ranDry = true;
            std::vector<int16_t> recorded;
            for (int attempt = 0; attempt < 3 && ranDry; ++attempt) recorded = heardOnce(ranDry);
            if (ranDry) GTEST_SKIP() << kRanDry;
            EXPECT_GT(Sounding(recorded).frames(), 44100 * 4 / 10);
            EXPECT_LT(SteepestStep(recorded), 1.5 * kToneStep);
        }
    }
}

TEST_F(PlayerTest, ASongOfMoreFramesThanThirtyTwoBitsCountPlaysToItsEnd) {
    WriteLongSong(folder / "long.wav");
    server.StartRecording();
    HeardSink heard;
    Player player(heard);
    player.Play(folder / "long.wav", 100, 100, PlayedPitch::kFollowsTempo);
    EXPECT_EQ(player.frames(), kLongSongFrames);
    player.Seek(kLongSongFrames - 2 * 44100);  // a second of silence, then the tone
    // Half way through the silence: a run dry only from here on would lengthen what is heard.
    ASSERT_TRUE(heard.WaitForPosition(kLongSongFrames - 44100 * 3 / 2, kGuard));
    const int64_t underrunsBefore = player.figures().underruns;
    EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
    EXPECT_TRUE(heard.ended) << heard.failure;
    const Sound sounding = Sounding(server.StopRecording());
    if (player.figures().underruns > underrunsBefore) GTEST_SKIP() << kRanDry;
    EXPECT_NEAR(static_cast<double>(sounding.frames()) / 44100, 1, 0.03);
    EXPECT_NEAR(PeakNear(ChannelOf(sounding, 0), 44100, 440), 440, 1);
    ASSERT_FALSE(heard.positions.empty());
    EXPECT_GT(heard.positions.back(), kLongSongFrames - 44100);
}

// Channels that no speaker stands for (beyond the places a WAV names, or beyond the server's 32)
// are mixed into both speakers, never dropped; the named ones stay on their side.
TEST_F(PlayerTest, ChannelsWithoutASpeakerAreMixedDownNotDropped) {
    for (const int channels : {20, 40}) {
        SCOPED_TRACE(channels);
        std::vector<std::vector<double>> tones(static_cast<std::size_t>(channels));
        tones.front() = {330};  // front left
        tones.back() = {440};   // a place of its own
        WriteSound(folder / "many.wav", Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, tones));
        bool ranDry = false;
        const Sound sounding = Sounding(
            PlayedToTheEnd(folder / "many.wav", 100, 100, PlayedPitch::kFollowsTempo, ranDry));
        if (ranDry) GTEST_SKIP() << kRanDry;
        ASSERT_GT(sounding.frames(), 44100 / 2);
        const std::vector<double> left = ChannelOf(sounding, 0), right = ChannelOf(sounding, 1);
        EXPECT_GT(Strength(left, 44100, 440), 0.01);
        EXPECT_GT(Strength(right, 44100, 440), 0.01);
        EXPECT_GT(Strength(left, 44100, 330), 0.01);
        EXPECT_LT(Strength(right, 44100, 330), Strength(left, 44100, 330) / 10);
    }
}

// Each channel of a 5.1 or 7.1 song on its speaker, in the order its format gives its channels:
// files written here in that order, and files the ffmpeg tool makes of a WAV in WAV's order.
struct SpeakerCase {
    const char* name;
    int format;                            // written here; 0: made by ffmpeg of the first, in.wav
    std::vector<int> speakerOf;            // the sink's channel of each of the file's
    std::vector<std::string> making = {};  // ffmpeg's options
};

// The sink's speakers: front left, front right, centre, LFE, rear left, rear right (and side
// left, side right). A low tone for the LFE, which Vorbis keeps only below about 120 Hz.
void ExpectEachChannelOnItsSpeaker(PulseServer& server, const TemporaryFolder& folder,
                                   const std::vector<SpeakerCase>& cases) {
    ASSERT_TRUE(server.running()) << "pulseaudio did not start";
    const double speakerTones[] = {330, 440, 550, 80, 770, 880, 990, 1100};
    for (const SpeakerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = static_cast<int>(c.speakerOf.size());
        std::vector<std::vector<double>> tones;
        for (const int speaker : c.speakerOf) tones.push_back({speakerTones[speaker]});
        if (c.format != 0) {
            const bool opus = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
            WriteSound(folder / c.name, Tones(c.format, opus ? 48000 : 44100, 1, tones));
        } else {
            std::vector<std::string> args = {"-v", "error", "-y", "-i", folder / "in.wav"};
            args.insert(args.end(), c.making.begin(), c.making.end());
            args.push_back(folder / c.name);
            ASSERT_EQ(RunProgram("/usr/bin/ffmpeg", args).status, 0);
        }
        server.StartRecording();
        HeardSink heard;
        Player player(heard);
        player.Play(folder / c.name, 100, 100, PlayedPitch::kFollowsTempo);
        EXPECT_TRUE(heard.WaitForTheEnd(kGuard));
        EXPECT_TRUE(heard.ended) << heard.failure;
        const std::vector<int16_t> recorded = server.StopRecording();
        if (player.figures().underruns > 0) GTEST_SKIP() << kRanDry;
        Sound heardSound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 44100,
                         {recorded.begin(), recorded.end()}};
        heardSound.samples.resize(static_cast<std::size_t>(heardSound.frames() * channels));
        for (int channel = 0; channel < channels; ++channel) {
            const std::vector<double> speaker = ChannelOf(heardSound, c.speakerOf[channel]);
            const double own = Strength(speaker, 44100, tones[channel][0]);
            EXPECT_GT(own, 0.05) << "channel " << channel << " not on its speaker";
            for (int other = 0; other < channels; ++other)
                if (other != channel) {
                    EXPECT_LT(Strength(speaker, 44100, tones[other][0]), own / 10)
                        << "channel " << other << " on the speaker of " << channel;
                }
        }
    }
}

class SixSpeakersTest : public testing::Test {
protected:
    PulseServer server{6};
    TemporaryFolder folder;
};

TEST_F(SixSpeakersTest, EachChannelSoundsOnItsSpeaker) {
    const std::vector<int> inOrder = {0, 1, 2, 3, 4, 5};
    ExpectEachChannelOnItsSpeaker(
        server, folder,
        {{"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, inOrder},
         {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, inOrder},
         // Vorbis: front left, centre, front right, rear left, rear right, LFE.
         {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {0, 2, 1, 4, 5, 3}},
         {"in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, {0, 2, 1, 4, 5, 3}},
         {"aac.m4a", 0, inOrder, {"-c:a", "aac"}},
         {"alac.m4a", 0, inOrder, {"-c:a", "alac"}},
         {"in.webm", 0, inOrder, {"-c:a", "libopus"}}});
}

class EightSpeakersTest : public testing::Test {
protected:
    PulseServer server{8};
    TemporaryFolder folder;
};

TEST_F(EightSpeakersTest, EachChannelSoundsOnItsSpeaker) {
    const std::vector<int> inOrder = {0, 1, 2, 3, 4, 5, 6, 7};
    ExpectEachChannelOnItsSpeaker(
        server, folder,
        {{"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, inOrder},
         {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, inOrder},
         // Vorbis: front left, centre, front right, sides, rear, LFE.
         {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {0, 2, 1, 6, 7, 4, 5, 3}},
         {"in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, {0, 2, 1, 6, 7, 4, 5, 3}},
         // Not Apple Lossless: it holds 8 channels with a wide front pair, which this sink lacks.
         {"aac.m4a", 0, inOrder, {"-c:a", "aac"}},
         {"in.mkv", 0, inOrder, {"-c:a", "libvorbis"}}});
}

}  // namespace
