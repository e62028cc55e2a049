// Tempo detection on songs made here with a known tempo, and on files that have none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include "analysis/DetectBeats.h"
#include "analysis/DetectTempo.h"
#include "tests/support/DriftingSong.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SongMaker.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// One row of the table. The expected tempo can differ from the pattern's own: a song made at 60
// BPM is expected at 120, one at 200 at 100.
struct KnownSong {
    const char* name;
    SongPattern pattern;
    double expected;   // the tempo inside 70 to 180 BPM
    double tolerance;  // BPM
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KnownSong; failures then show the song's name instead of its raw bytes.
void PrintTo(const KnownSong& song, std::ostream* out) { *out << song.name; }

// GoogleTest builds a new fixture for each row, so no song finds another's file in its folder.
class KnownTempo : public testing::TestWithParam<KnownSong> {
protected:
    TemporaryFolder folder;
};

TEST_P(KnownTempo, IsFoundWithinItsTolerance) {
    const KnownSong& song = GetParam();
    WriteSound(folder / "song.wav", MakeSong(song.pattern));
    RecordingSink sink;
    const TempoEstimate estimate = DetectTempo(folder / "song.wav", sink);
    EXPECT_NEAR(estimate.bpm, song.expected, song.tolerance);
    EXPECT_GE(estimate.confidence, kLeastConfidence);
    EXPECT_LE(estimate.confidence, 1.0);
    // Fatal, because front() and back() below need at least one report.
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_EQ(sink.reports.front(), 0);
    EXPECT_EQ(sink.reports.back(), 100);
    // Progress may repeat a value but not fall back.
    EXPECT_TRUE(std::is_sorted(sink.reports.begin(), sink.reports.end()));
    EXPECT_EQ(sink.finished, 1);
}

SongPattern Pattern(double bpm, double seconds) { return SongPattern{bpm, seconds}; }

SongPattern WithSwingAndBass(double bpm, double seconds) {
    SongPattern p{bpm, seconds};
    p.swing = 0.3;
    p.bass = true;
    return p;
}

// The noise is set for both kinds of intro, so the two table rows differ in the beatless flag and
// the tempo alone.
SongPattern AfterAnIntro(double bpm, double seconds, bool beatless) {
    SongPattern p{bpm, seconds};
    p.introSeconds = 8;
    p.beatlessIntro = beatless;
    p.noise = 0.02;
    return p;
}

SongPattern Stereo48k(double bpm, double seconds) {
    SongPattern p{bpm, seconds};
    p.rate = 48000;
    p.bass = true;
    return p;
}

// The last argument turns each name into part of the test's name, where only letters, digits and
// underscores may stand: hence "123_45" for 123.45. The names must also differ from one another.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownTempo,
    testing::Values(KnownSong{"Straight120", Pattern(120, 30), 120, 0.02},
                    KnownSong{"Fractional123_45", Pattern(123.45, 30), 123.45, 0.02},
                    KnownSong{"SwungWithBass97_3", WithSwingAndBass(97.3, 30), 97.3, 0.02},
                    KnownSong{"SilentIntro128", AfterAnIntro(128, 30, false), 128, 0.02},
                    KnownSong{"BeatlessIntro140_5", AfterAnIntro(140.5, 30, true), 140.5, 0.05},
                    KnownSong{"At48kHz174", Stereo48k(174, 30), 174, 0.02},
                    // Outside 70 to 180: the octave inside
                    KnownSong{"Slow60", Pattern(60, 40), 120, 0.02},
                    KnownSong{"Fast200", Pattern(200, 30), 100, 0.02}),
    [](const testing::TestParamInfo<KnownSong>& info) { return std::string(info.param.name); });

class NoTempo : public testing::Test {
protected:
    // Overwrites the same file at each call, so one test can try several sounds in turn. A refused
    // reading must not report that it finished.
    std::string Refusal(const Sound& sound) {
        WriteSound(folder / "song.wav", sound);
        RecordingSink sink;
        const std::string message = ErrorMessage([&] { DetectTempo(folder / "song.wav", sink); });
        EXPECT_EQ(sink.finished, 0);
        return message;
    }

    TemporaryFolder folder;
};

Sound Silence(double seconds) {
    Sound sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {}};
    // Samples are interleaved, so the count is frames times two: 20 s give 882,000 frames and
    // 1,764,000 samples.
    sound.samples.assign(static_cast<std::size_t>(seconds * 44100) * 2, 0);
    return sound;
}

Sound Noise(double seconds) {
    Sound sound = Silence(seconds);
    // The fixed seed gives the same noise on each run.
    std::mt19937 random(5);
    std::normal_distribution<double> white(0, 4000);
    for (long double& s : sound.samples)
        s = std::clamp(std::round(white(random)), -32768.0, 32767.0);
    return sound;
}

// Noise whose loudness wanders slowly, as a rumble does (white noise summed and leaking away).
Sound BrownNoise(double seconds) {
    Sound sound = Noise(seconds);
    double level = 0;
    for (long double& s : sound.samples) {
        // The level itself stays unrounded and unclamped. With a leak of 0.995 and a gain of 0.1
        // its spread settles near 400 / sqrt(1 - 0.995²), about 4000, so this noise is about as
        // loud as the white noise it is made from.
        level = 0.995 * level + static_cast<double>(s) * 0.1;
        s = std::clamp(std::round(level), -32768.0, 32767.0);
    }
    return sound;
}

// Three notes struck once and held.
Sound HeldChord(double seconds) {
    Sound sound = Silence(seconds);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        // The integer division gives both samples of a frame the same time: samples 6 and 7 both
        // belong to frame 3.
        const double t = static_cast<double>(i / 2) / 44100;
        // Three sines of 6000 reach 18,000 at most, inside 16 bits without clamping. All start at
        // zero, so the onset has no jump.
        sound.samples[i] =
            std::round(6000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) +
                               std::sin(2 * M_PI * 329.6 * t)));
    }
    return sound;
}

// Beats at random times: loud, but no tempo.
Sound Scattered(double seconds) {
    // Half a second at 120 BPM is the length of one beat.
    SongPattern p{120, 0.5};
    Sound hit = MakeSong(p);
    Sound sound = Silence(seconds);
    // Silence() makes stereo; mono needs half its samples, so channel count and size change
    // together.
    sound.channels = 1;
    sound.samples.resize(static_cast<std::size_t>(seconds * 44100));
    std::mt19937 random(9);
    // Gaps can be shorter than the half-second hit, so hits may overlap and are added rather than
    // copied.
    std::uniform_real_distribution<double> gap(0.15, 1.3);
    // Stopping a second before the end leaves room for the last hit, whose samples would otherwise
    // be written past the buffer.
    for (double at = 0.2; at < seconds - 1; at += gap(random))
        for (std::size_t i = 0; i < hit.samples.size(); ++i)
            sound.samples[static_cast<std::size_t>(at * 44100) + i] += hit.samples[i];
    return sound;
}

TEST_F(NoTempo, SilenceNoiseAHeldChordAndScatteredHitsAreRefused) {
    // The exact text matters: a refusal for being too short has another message and would fail
    // here.
    const char* const none = "Kein gleichmäßiges Tempo erkannt";
    EXPECT_EQ(Refusal(Silence(20)), none);
    EXPECT_EQ(Refusal(Noise(20)), none);
    EXPECT_EQ(Refusal(BrownNoise(20)), none);
    EXPECT_EQ(Refusal(HeldChord(20)), none);
    EXPECT_EQ(Refusal(Scattered(40)), none);
}

TEST_F(NoTempo, AFileTooShortIsRefused) {
    EXPECT_EQ(Refusal(MakeSong(SongPattern{120, 5})),
              "Die Datei ist zu kurz, um ein Tempo zu erkennen");
}

// Headers that promise more than the file holds, or nothing at all: refused, never read past.
TEST_F(NoTempo, EmptyCutLengthlessAndHopLessFilesAreRefusedAsTooShort) {
    Sound song = MakeSong(SongPattern{120, 10});
    Sound few = song;
    few.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // Cut to 100 frames; the vector counts samples, hence the factor.
    few.samples.resize(100 * static_cast<std::size_t>(few.channels));
    WriteSound(folder / "few.flac", few);
    std::vector<unsigned char> lengthless = ReadBytes(folder / "few.flac");
    // The count is the low four bits of byte 21 and the whole of bytes 22 to 25. The high four
    // bits belong to the sample size and must stay. In FLAC a count of zero means unknown.
    lengthless[21] &= 0xF0;  // the stream info's 36-bit sample count: none known
    std::fill(lengthless.begin() + 22, lengthless.begin() + 26, 0);
    WriteBytes(folder / "few.flac", lengthless);
    // The stream info alone, as the last block: a FLAC file without a frame.
    std::vector<unsigned char> empty(lengthless.begin(), lengthless.begin() + 42);
    // The 42 bytes are the 4-byte marker, a 4-byte block header and 34 bytes of stream info. The
    // top bit of the header's first byte marks the last metadata block.
    empty[4] |= 0x80;
    WriteBytes(folder / "empty.flac", empty);
    song.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    WriteSound(folder / "cut.ogg", song);
    std::vector<unsigned char> cut = ReadBytes(folder / "cut.ogg");
    cut.resize(4096);
    WriteBytes(folder / "cut.ogg", cut);
    // Ten seconds at one hertz: long enough by the clock, too few frames for one hop.
    Sound slow{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 1, std::vector<long double>(20, 1000)};
    WriteSound(folder / "slow.aiff", slow);
    for (const char* name : {"empty.flac", "few.flac", "cut.ogg", "slow.aiff"}) {
        RecordingSink sink;
        EXPECT_EQ(ErrorMessage([&] { DetectTempo(folder / name, sink); }),
                  "Die Datei ist zu kurz, um ein Tempo zu erkennen")
            << name;
        EXPECT_EQ(sink.finished, 0);
    }
}

TEST_F(NoTempo, FilesFailAsTheyDoForTheConverter) {
    RecordingSink sink;
    EXPECT_EQ(ErrorMessage([&] { DetectTempo(folder / "none.wav", sink); }),
              "Datei nicht gefunden");
    WriteBytes(folder / "text.wav", {'h', 'e', 'l', 'l', 'o'});
    const std::string message = ErrorMessage([&] { DetectTempo(folder / "text.wav", sink); });
    // Only the beginning is compared, as the text in the brackets is left open; rfind from
    // position 0 matches nowhere but at the start.
    EXPECT_EQ(message.rfind("Die Quelldatei ist keine lesbare Audiodatei (", 0), 0u) << message;
}

// A song that a download or a sync client cuts or rewrites while it is read: every reading of it
// says so, as the conversions do, rather than measure what it no longer is.
TEST_F(NoTempo, ASourceThatChangesWhileItIsReadIsRefused) {
    const Sound song = MakeSong(SongPattern{120, 40});
    const std::vector<std::pair<const char*, std::function<void(ProgressSink&)>>> readings = {
        {"tempo", [&](ProgressSink& sink) { DetectTempo(folder / "song.wav", sink); }},
        {"beats", [&](ProgressSink& sink) { DetectBeats(folder / "song.wav", sink); }}};
    for (const auto& [name, reading] : readings) {
        // Written anew for each reading, since the one before left the file cut in half.
        WriteSound(folder / "song.wav", song);
        RecordingSink sink;
        bool cut = false;
        // Cuts the file from inside the reading, at the first report of 50 or more. The flag keeps
        // later reports from halving it again. The sink has to store a report before it calls
        // this, as back() reads it.
        sink.onReport = [&] {
            if (cut || sink.reports.back() < 50) return;
            cut = true;
            const std::string path = folder / "song.wav";
            ASSERT_EQ(
                truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) / 2)),
                0);
        };
        EXPECT_EQ(ErrorMessage([&] { reading(sink); }),
                  "Die Quelldatei hat sich während des Lesens verändert")
            << name;
        // Shows that the cut really took place, so the refusal is not credited to a hook that
        // never ran.
        EXPECT_TRUE(cut) << name;
        EXPECT_EQ(sink.finished, 0) << name;
    }
}

}  // namespace

namespace {

// A song whose tempo wanders from 114 to 126 BPM has no one tempo: the one it spends most of its
// time at (its median over 16 beats), said to be unsure; a song that keeps its tempo is sure.
TEST(WanderingTempo, ReadsTheMedianTempoAndIsUnsure) {
    TemporaryFolder folder;
    const struct {
        Drift drift;
        bool wanders;
    } cases[] = {{{60.0 / 114, 60.0 / 126, 60, 0.002, 0.8, 3}, true},
                 {{0.5, 0.5, 60, 0.002, 0.8, 4}, false}};
    for (const auto& c : cases) {
        const std::vector<double> beats = DriftingBeats(c.drift);
        WriteSound(folder / "song.wav", DriftingSong(beats));
        std::vector<double> tempi;
        for (std::size_t i = 0; i + 16 < beats.size(); ++i)
            tempi.push_back(60.0 * 16 / (beats[i + 16] - beats[i]));
        std::sort(tempi.begin(), tempi.end());
        RecordingSink sink;
        const TempoEstimate read = DetectTempo(folder / "song.wav", sink);
        EXPECT_NEAR(read.bpm, tempi[tempi.size() / 2], c.wanders ? 1.0 : 0.05) << c.wanders;
        if (c.wanders) {
            EXPECT_LT(read.confidence, 0.7);
        } else {
            EXPECT_GE(read.confidence, 0.9);
        }
    }
}

}  // namespace
