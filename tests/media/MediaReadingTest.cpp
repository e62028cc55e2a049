// Songs that only FFmpeg's module reads and writes, made at test time with the ffmpeg tool and
// converted by the built program: Apple Lossless to the sample, AAC to its original length and
// place, the first sound track of each video container, Matroska's lossy streams from where
// ffmpeg's decoding starts, float PCM kept lossless, M4A copies, their tags both ways, detection,
// and the files it must refuse.
#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "tests/support/FfmpegTool.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"

namespace {

namespace fs = std::filesystem;

// Noise from a fixed seed, so two calls with the same arguments give the same samples. The two
// channels are interleaved, hence the `* 2` in the loop's bound. Values reach a quarter of full
// scale: for 16 bits `top` is 16384 and a sample lies between -8192 and 8191.
Sound Noise(int bits, double seconds, int rate = 44100) {
    Sound sound{SF_FORMAT_WAV | (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16), 2, rate, {}};
    uint32_t seed = 7;
    const double top = std::ldexp(1.0, bits - 1) / 2;
    for (int64_t i = 0; i < static_cast<int64_t>(seconds * rate) * 2; ++i) {
        seed = seed * 1664525 + 1013904223;
        // The seed wraps modulo 2^32, so the quotient lies from 0 up to but not including 1. floor
        // then makes a whole number, which PCM holds without rounding; the exact comparisons below
        // rest on that.
        sound.samples.push_back(std::floor((static_cast<double>(seed) / 4294967296.0 - 0.5) * top));
    }
    return sound;
}

// Both helpers run their program inside the test's own folder, so the tests pass bare file names
// and find the same names again in the error messages.
class MediaReading : public testing::Test {
protected:
    // Runs the ffmpeg tool in the test's folder; whether it made its file.
    void Ffmpeg(std::vector<std::string> args) {
        // The options go in front of the caller's: -y overwrites without asking, and -v error
        // leaves only real errors in `run.err` for the failure message.
        args.insert(args.begin(), {"-v", "error", "-y"});
        const ProgramRun run = RunProgram("/usr/bin/ffmpeg", args, "", folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The exit status is left to the caller, because several tests expect a refusal with status 1.
    ProgramRun Convert(std::vector<std::string> args) {
        return RunProgram(TEMPOLOT_CONVERT, std::move(args), "", folder.path().string());
    }

    // gtest builds the fixture anew for each test, so no test sees another's files.
    TemporaryFolder folder;
};

// Converts the same noise once from WAV and once from Apple Lossless and compares the two copies.
// The second bit depth reuses the names of the first, so its targets already exist when the
// converter runs with -f.
TEST_F(MediaReading, AppleLosslessConvertsToTheVerySamplesOfItsWav) {
    for (const int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        WriteSound(folder / "song.wav", Noise(bits, 3));
        Ffmpeg({"-i", "song.wav", "-c:a", "alac", "song.m4a"});
        for (const char* target : {"out.wav", "out.flac"}) {
            for (const auto& [source, copy] : {std::pair{"song.wav", "a"}, {"song.m4a", "b"}}) {
                const ProgramRun run = Convert({"-f", source, std::string(copy) + target, "100", "125"});
                ASSERT_EQ(run.status, 0) << run.err;
            }
            const Sound fromWav = ReadSound(folder / (std::string("a") + target));
            const Sound fromAlac = ReadSound(folder / (std::string("b") + target));
            // The subtype carries the bit depth, so a 24-bit M4A whose copy came out with 16 bits
            // fails here even if its length is right.
            EXPECT_EQ(fromAlac.format & SF_FORMAT_SUBMASK, fromWav.format & SF_FORMAT_SUBMASK);
            EXPECT_EQ(fromAlac.frames(), fromWav.frames());
            // No tolerance: the codec is lossless, so both sources must enter the conversion as
            // the same numbers and leave it the same.
            EXPECT_TRUE(fromAlac.samples == fromWav.samples) << target;
        }
    }
}

// The encoder's priming is left out: a copy at the same tempo has the original's length and
// lies on it to a frame.
TEST_F(MediaReading, AacKeepsItsLengthAndItsPlace) {
    const Sound original = Noise(16, 5);
    WriteSound(folder / "song.wav", original);
    Ffmpeg({"-i", "song.wav", "-c:a", "aac", "-b:a", "256k", "song.m4a"});
    // Equal tempi keep the time scale, so original and copy can be compared frame by frame.
    const ProgramRun run = Convert({"song.m4a", "out.wav", "120", "120"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound copy = ReadSound(folder / "out.wav");
    EXPECT_EQ(copy.frames(), original.frames());
    EXPECT_EQ(copy.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);  // from a lossy source
    const std::vector<double> a = ChannelOf(original, 0), b = ChannelOf(copy, 0);
    // The window starts two seconds in and lags reach 3000 frames either way, more than two AAC
    // frames of 1024 samples. The copy is read from frame 85200 to 99391, well within its 220500
    // frames.
    const int from = 2 * 44100, span = 8192;
    int best = 0;
    double strongest = -1;
    // Cross-correlation finds the shift at which the copy fits best. Noise resembles itself only
    // at lag 0, whereas a steady tone would give a peak at every period and leave the answer open.
    for (int lag = -3000; lag <= 3000; ++lag) {
        double sum = 0;
        for (int i = from; i < from + span; ++i) sum += a[i] * b[i + lag];
        if (sum > strongest) {
            strongest = sum;
            best = lag;
        }
    }
    EXPECT_EQ(best, 0) << "the copy lies " << best << " frames off the original";
}

// One container and codec pair. The file's extension tells ffmpeg which container to write.
struct Video {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the list.
    const char* name;
    const char* file;
    std::vector<std::string> codecs;  // ffmpeg's options for its streams
    double seconds;                   // how close the copy's length must come
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Video.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Video& v, std::ostream* out) { *out << v.name; }

// WithParamInterface adds GetParam to the existing fixture; TestWithParam would bring in a second
// testing::Test base.
class Videos : public MediaReading, public testing::WithParamInterface<Video> {};

// The tracks are told apart by pitch. From 100 to 125 BPM the sound runs 1.25 times as fast, so
// the first track's 440 Hz becomes 550 Hz, while the second's 1000 Hz would become 1250 Hz.
TEST_P(Videos, GiveTheirFirstSoundTrack) {
    const Video& v = GetParam();
    WriteSound(folder / "tone.wav", Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, {{440}, {440}}));
    WriteSound(folder / "other.wav", Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, {{1000}, {1000}}));
    // Input 0 is a generated picture, 1 and 2 are the tones. The -map options set the order of the
    // tracks in the output; left out, ffmpeg would pick a single sound stream by itself.
    std::vector<std::string> args = {"-f",   "lavfi",     "-i", "testsrc=size=64x48:rate=10:duration=2",
                                      "-i",  "tone.wav",  "-i", "other.wav",
                                      "-map", "0:v",      "-map", "1:a", "-map", "2:a"};
    // ffmpeg applies output options to the file named after them, so the codecs must come before
    // the file name.
    args.insert(args.end(), v.codecs.begin(), v.codecs.end());
    args.push_back(v.file);
    Ffmpeg(args);
    const ProgramRun run = Convert({v.file, "out.wav", "100", "125"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound copy = ReadSound(folder / "out.wav");
    // Two seconds at 1.25 times the speed last 1.6 s. The length is compared in seconds because a
    // codec may change the rate, as Opus does by decoding at 48 kHz.
    EXPECT_NEAR(static_cast<double>(copy.frames()) / copy.rate, 2 / 1.25, v.seconds);
    EXPECT_NEAR(PeakNear(ChannelOf(copy, 0), copy.rate, 550, 20), 550, 2) << "not the first track";
}

// A tolerance of 1.0 / 44100 is a single frame at 44.1 kHz. The wider 0.03 s is 1323 frames at
// that rate, a little more than one MP3 frame of 1152 samples. The lambda names each case after
// its Video instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Containers, Videos,
    testing::Values(
        Video{"Mp4Aac", "clip.mp4", {"-c:v", "mpeg4", "-c:a", "aac"}, 1.0 / 44100},
        Video{"Mp4Mp3", "clip.mp4", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, 0.03},
        Video{"MovAlac", "clip.mov", {"-c:v", "mpeg4", "-c:a", "alac"}, 1.0 / 44100},
        Video{"MovPcm", "clip.mov", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}, 1.0 / 44100},
        Video{"MkvFlac", "clip.mkv", {"-c:v", "mpeg4", "-c:a", "flac"}, 1.0 / 44100},
        Video{"MkvVorbis", "clip.mkv", {"-c:v", "mpeg4", "-c:a", "libvorbis"}, 0.03},
        Video{"WebmOpus", "clip.webm", {"-c:v", "libvpx", "-c:a", "libopus"}, 0.03}),
    [](const testing::TestParamInfo<Video>& info) { return std::string(info.param.name); });

// Read, not written: a copy under a video's name is refused before anything is made, and
// --format chooses one that is written.
TEST_F(MediaReading, ACopyIntoAVideoIsRefusedAndAnotherFormatChosen) {
    WriteSound(folder / "song.wav", Noise(16, 1));
    // A Matroska file holding only sound is enough here: the refusal concerns the target's format,
    // and the source itself must be readable for the last conversion to succeed.
    Ffmpeg({"-i", "song.wav", "-c:a", "flac", "song.mkv"});
    // The target's format comes from its name in the first case. In the second no target is named,
    // so the copy in `set` would take over the source's .mkv. The ratio is written with a decimal
    // comma.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"song.wav", "out.webm", "100", "90"},
          std::vector<std::string>{"--ratio", "0,9", "-o", "set", "song.mkv"}}) {
        const ProgramRun run = Convert(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("kann nur gelesen, nicht geschrieben werden"), std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(fs::exists(folder / "out.webm"));
    // The output folder may or may not have been created before the refusal, but it must hold no
    // file.
    EXPECT_TRUE(!fs::exists(folder / "set") || fs::is_empty(folder / "set"));
    // The refused command again with nothing but --format added, which shows that the target's
    // format was the sole obstacle.
    const ProgramRun chosen =
        Convert({"--ratio", "0,9", "--format", "m4a", "-o", "set", "song.mkv"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_TRUE(fs::exists(folder / "set/song.m4a"));
}

// What ffprobe says of a file's first audio stream: codec, rate, channels, bits.
std::string Probed(const std::string& path) {
    // csv=p=0 drops the section name, leaving a line such as "alac,44100,2,16". If ffprobe prints
    // nothing the result is empty and matches no expectation. It does not run in the test's
    // folder, so callers pass the whole path.
    const ProgramRun run = RunProgram(
        "/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=codec_name,sample_rate,channels,bits_per_raw_sample",
                             "-of", "csv=p=0", path});
    return run.out.substr(0, run.out.find('\n'));
}

// A lossless source stays lossless (Apple Lossless, its samples those of a FLAC copy), a lossy
// one becomes AAC; each lies on the original's length.
TEST_F(MediaReading, M4aCopiesAreAppleLosslessOrAac) {
    Sound floats = Noise(16, 2);
    floats.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Brings the 16-bit values into the range of a float file. Dividing by a power of two is
    // exact, so float.wav holds the same sound as s16.wav and differs in its format alone.
    for (long double& v : floats.samples) v /= 32768;
    WriteSound(folder / "s16.wav", Noise(16, 2));
    WriteSound(folder / "s24.flac", Noise(24, 2));
    WriteSound(folder / "float.wav", floats);
    Ffmpeg({"-i", "s16.wav", "-c:a", "libvorbis", "lossy.ogg"});
    // Apple Lossless stores integers, so the float source is expected at 24 bits. AAC has no bit
    // depth of its own, which ffprobe reports as N/A.
    const struct {
        const char* source;
        const char* probed;
    } cases[] = {
        {"s16.wav", "alac,44100,2,16"},
        {"s24.flac", "alac,44100,2,24"},
        {"float.wav", "alac,44100,2,24"},
        {"lossy.ogg", "aac,44100,2,N/A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(Convert({"-f", c.source, "out.m4a", "100", "125"}).status, 0);
        EXPECT_EQ(Probed(folder / "out.m4a"), c.probed);
        // Turns the M4A back into a FLAC file at an unchanged tempo, so that ReadSound can give
        // its samples.
        ASSERT_EQ(Convert({"-f", "out.m4a", "back.flac", "120", "120"}).status, 0);
        const Sound back = ReadSound(folder / "back.flac");
        // rfind with position 0 tests whether the text begins with "alac".
        if (std::string(c.probed).rfind("alac", 0) == 0) {
            // The reference goes from the same source straight to FLAC at the same tempi, so the
            // way through the M4A is the only difference.
            ASSERT_EQ(Convert({"-f", c.source, "same.flac", "100", "125"}).status, 0);
            const Sound same = ReadSound(folder / "same.flac");
            EXPECT_EQ(back.frames(), same.frames());
            EXPECT_TRUE(back.samples == same.samples) << "not the FLAC copy's samples";
        } else {
            // Multiplying first keeps the integer division exact: 8,820,000 / 125 = 70,560 frames.
            // A lossy copy is held to its length, not to its samples.
            EXPECT_EQ(back.frames(), 2 * 44100 * 100 / 125);
        }
    }
}

// What AAC or Apple Lossless cannot hold is refused before any file is made.
TEST_F(MediaReading, WhatAnM4aCannotHoldIsRefused) {
    // AAC has no entry for 37800 Hz among its standard rates. The detour through Vorbis matters: a
    // lossy source leads to AAC, while the WAV itself would lead to Apple Lossless.
    Sound odd = Noise(16, 1, 37800);
    WriteSound(folder / "odd.wav", odd);
    Ffmpeg({"-i", "odd.wav", "-c:a", "libvorbis", "odd.ogg"});
    // Nine channels are one more than the limit. The samples are interleaved, so 9 * 4410 zeros
    // make a tenth of a second of silence.
    Sound many{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 9, 44100, std::vector<long double>(9 * 4410, 0)};
    WriteSound(folder / "many.wav", many);
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"odd.ogg", "Das Zielformat M4A (AAC) kann keine Abtastrate von 37800 Hz speichern"},
        {"many.wav", "Das Zielformat M4A kann höchstens 8 Kanäle speichern; die Quelldatei hat 9"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Convert({c.source, "out.m4a", "100", "125"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder / "out.m4a"));
    }
}

// Tags set by the ffmpeg tool reach a FLAC copy and come back into an M4A, the BPM tag (`tmpo`,
// an integer) holding each copy's tempo, which --from tag then reads.
TEST_F(MediaReading, TagsCrossIntoAndOutOfM4a) {
    WriteSound(folder / "song.wav", Noise(16, 2));
    Ffmpeg({"-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1", "cover.png"});
    // attached_pic marks the PNG as cover art, not as a video track. Both inputs are mapped by
    // hand so that the sound and the picture reach the file.
    Ffmpeg({"-i", "song.wav", "-i", "cover.png", "-map", "0", "-map", "1", "-c:a", "alac",
            "-c:v", "png", "-disposition:v", "attached_pic", "-metadata", "title=Titel",
            "-metadata", "artist=Künstlerin", "-metadata", "album=Album", "-metadata",
            "album_artist=Alle", "-metadata", "track=3/12", "-metadata", "disc=1/2", "-metadata",
            "date=2024", "-metadata", "genre=Tango", "-metadata", "composer=Komponist",
            "-metadata", "comment=Kommentar", "-metadata", "lyrics=Liedtext", "-metadata",
            "grouping=Gruppe", "tagged.m4a"});
    ASSERT_EQ(Convert({"-f", "tagged.m4a", "copy.flac", "100", "125"}).status, 0);
    // 125.4 is chosen because the integer tag cannot hold it: the tag says 125 while the sound
    // runs at 125.4, which the last check of this test makes use of.
    ASSERT_EQ(Convert({"-f", "copy.flac", "back.m4a", "125", "125.4"}).status, 0);
    // TagLib's property names are the same for both formats, so one table serves the FLAC and the
    // M4A.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"TITLE", "Titel"},       {"ARTIST", "Künstlerin"},  {"ALBUM", "Album"},
        {"ALBUMARTIST", "Alle"},  {"TRACKNUMBER", "3/12"},   {"DISCNUMBER", "1/2"},
        {"DATE", "2024"},         {"GENRE", "Tango"},        {"COMPOSER", "Komponist"},
        {"COMMENT", "Kommentar"}, {"LYRICS", "Liedtext"},    {"GROUPING", "Gruppe"}};
    for (const auto& [file, bpm] : {std::pair{"copy.flac", "125"}, {"back.m4a", "125"}}) {
        SCOPED_TRACE(file);
        const TagLib::FileRef tagged((folder / file).c_str());
        ASSERT_FALSE(tagged.isNull());
        const TagLib::PropertyMap texts = tagged.file()->properties();
        for (const auto& [key, value] : expected)
            EXPECT_EQ(texts[key].toString().to8Bit(true), value) << key;
        EXPECT_EQ(texts["BPM"].toString().to8Bit(true), bpm);
    }
    TagLib::FLAC::File flac((folder / "copy.flac").c_str());
    ASSERT_EQ(flac.pictureList().size(), 1u);
    EXPECT_EQ(flac.pictureList().front()->mimeType(), "image/png");
    TagLib::MP4::File m4a((folder / "back.m4a").c_str());
    ASSERT_TRUE(m4a.tag()->contains("covr"));
    // The picture's bytes must pass from FLAC to M4A unchanged, not merely some picture be there.
    EXPECT_EQ(m4a.tag()->item("covr").toCoverArtList().front().data(),
              flac.pictureList().front()->data());
    EXPECT_EQ(m4a.tag()->item("tmpo").toInt(), 125);
    EXPECT_NE(Probed(folder / "back.m4a").find("alac"), std::string::npos);
    // The copy's tempo from its tag (125, of 125.4): to 100 it is 1.25 times as long.
    ASSERT_EQ(Convert({"--from", "tag", "--to", "100", "--format", "flac", "-o", "slow", "back.m4a"})
                  .status,
              0);
    ASSERT_EQ(Convert({"-f", "back.m4a", "same.flac", "100", "100"}).status, 0);
    // same.flac gives the M4A's own length, about 70,335 frames. Times 1.25 that is about 87,919;
    // a factor of 1.254, from the true tempo, would give some 281 frames more, far outside the
    // tolerance of 2.
    EXPECT_NEAR(static_cast<double>(ReadSound(folder / "slow/back.flac").frames()),
                static_cast<double>(ReadSound(folder / "same.flac").frames()) * 1.25, 2);
}

TEST_F(MediaReading, DetectionHearsTheTempoOfAnM4a) {
    SongPattern song{123.45, 20};
    song.bass = true;
    WriteSound(folder / "song.wav", MakeSong(song));
    Ffmpeg({"-i", "song.wav", "-c:a", "aac", "-b:a", "192k", "song.m4a"});
    const ProgramRun run = Convert({"--detect", "song.m4a"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The tempo follows the first tab. Without a tab, npos + 1 wraps to 0 and the whole output is
    // parsed; text that is no number leaves 0, which fails the check below.
    std::istringstream line(run.out.substr(run.out.find('\t') + 1));
    double tempo = 0;
    line >> tempo;
    EXPECT_NEAR(tempo, 123.45, 0.05) << run.out;
}

// Each refused with its German reason naming the file, exit status 1, nothing written.
TEST_F(MediaReading, BadFilesAreRefusedNamingTheFile) {
    WriteSound(folder / "song.wav", Noise(16, 30));  // long enough to be read for a tempo
    // Halving this file cuts off the index, so it cannot even be opened. With +faststart the index
    // comes first and survives the cut, so the file below opens and fails only while its sound is
    // read.
    Ffmpeg({"-i", "song.wav", "-c:a", "aac", "whole.m4a"});  // the index at the end
    Ffmpeg({"-i", "song.wav", "-c:a", "aac", "-movflags", "+faststart", "first.m4a"});
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4",
            "silent.mp4"});
    const auto cut = [&](const std::string& from, const std::string& to) {
        std::vector<unsigned char> bytes = ReadBytes(folder / from);
        bytes.resize(bytes.size() / 2);
        WriteBytes(folder / to, bytes);
    };
    cut("whole.m4a", "noindex.m4a");
    cut("first.m4a", "cut.m4a");
    std::vector<unsigned char> random(20000);
    uint32_t seed = 3;
    // Takes the top eight bits, since the low bits of such a generator repeat after short periods.
    for (unsigned char& b : random) b = static_cast<unsigned char>((seed = seed * 1664525 + 1013904223) >> 24);
    WriteBytes(folder / "random.m4a", random);
    // Most messages stop at the opening bracket, because the reason inside is not fixed here. The
    // film without sound is checked to the end, as its reason is part of the expectation.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"random.m4a", "Die Quelldatei ist keine lesbare Audiodatei ("},
        {"noindex.m4a", "Die Quelldatei ist keine lesbare Audiodatei ("},
        {"silent.mp4", "Die Quelldatei ist keine lesbare Audiodatei (keine Tonspur)"},
        {"cut.m4a", "Die Quelldatei ließ sich nicht weiterlesen ("},
    };
    for (const auto& c : cases) {
        // Converting and detecting must refuse a file with the same words, so each is tried on
        // every case.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{c.file, "out.flac", "100", "90"},
              std::vector<std::string>{"--detect", c.file}}) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            // Counting names catches an unfinished target and a temporary file alike, whatever the
            // latter is called.
            const auto before = folder.Names().size();
            const ProgramRun run = Convert(args);
            EXPECT_EQ(run.status, 1) << run.err;
            // The error output must begin with this text, so nothing may be printed ahead of the
            // program's name and the file as it was given.
            EXPECT_EQ(run.err.rfind(std::string("tempolot-convert: ") + c.file + ": " + c.message, 0), 0u)
                << run.err;
            EXPECT_EQ(folder.Names().size(), before) << "a file was left";
        }
    }
}

// Opus and Vorbis in WebM and Matroska, whose decoders leave out their first frames (Opus'
// pre-skip, Vorbis' first block): the copy and a passage of it lie on ffmpeg's own decoding to
// the frame (within a step of rounding, and of the Opus decoder's settling after a seek).
TEST_F(MediaReading, MatroskasLossyStreamsStartWhereFfmpegsDecodingStarts) {
    const struct {
        const char* file;
        const char* codec;
        int rate;
    } cases[] = {{"opus.webm", "libopus", 48000},
                 {"opus.mkv", "libopus", 48000},
                 {"vorbis.mkv", "libvorbis", 44100},
                 {"vorbis.webm", "libvorbis", 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteSound(folder / "song.wav", Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 4,
                                              {{220, 331, 447}, {277, 523, 659}}));
        Ffmpeg({"-i", "song.wav", "-c:a", c.codec, c.file});
        const Sound reference = DecodedByFfmpeg(folder, c.file).sound;
        const auto lies = [&](const Sound& copy, int64_t from) {
            int64_t differing = 0;
            for (std::size_t i = 0; i < copy.samples.size(); ++i)
                if (std::fabs(copy.samples[i] -
                              reference.samples[i + static_cast<std::size_t>(from * 2)]) > 2)
                    ++differing;
            return differing;
        };
        ASSERT_EQ(Convert({"-f", c.file, "copy.wav", "100", "100"}).status, 0);
        const Sound copy = ReadSound(folder / "copy.wav");
        EXPECT_EQ(copy.frames(), reference.frames());
        ASSERT_LE(copy.frames(), reference.frames());
        EXPECT_EQ(lies(copy, 0), 0) << "the copy is off ffmpeg's decoding";
        ASSERT_EQ(
            Convert({"-f", "--start", "1,25", "--end", "2,5", c.file, "passage.wav", "100", "100"})
                .status,
            0);
        const Sound passage = ReadSound(folder / "passage.wav");
        EXPECT_EQ(passage.frames(), c.rate * 5 / 4);
        EXPECT_EQ(lies(passage, c.rate * 5 / 4), 0) << "the passage is off ffmpeg's decoding";
    }
}

// A tone at -100 dBFS in floats, in a MOV and a Matroska file: kept as floats in a WAV copy,
// at 24 bits in FLAC and Apple Lossless, as from the same floats in a WAV; as 16-bit PCM it
// would be silence.
TEST_F(MediaReading, FloatPcmInAVideoStaysLossless) {
    WriteSound(folder / "quiet.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, {{440}}, 1e-5));
    for (const char* video : {"quiet.mov", "quiet.mkv"}) {
        SCOPED_TRACE(video);
        Ffmpeg({"-i", "quiet.wav", "-c:a", "pcm_f32le", video});
        for (const char* target : {"copy.wav", "copy.flac", "copy.m4a"}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(Convert({"-f", video, target, "100", "100"}).status, 0);
            ASSERT_EQ(Convert({"-f", "quiet.wav", std::string("wav-") + target, "100", "100"})
                          .status,
                      0);
        }
        const Sound floats = ReadSound(folder / "copy.wav");
        EXPECT_EQ(floats.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_TRUE(floats.samples == ReadSound(folder / "quiet.wav").samples);
        const Sound flac = ReadSound(folder / "copy.flac");
        EXPECT_EQ(flac.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        EXPECT_TRUE(flac.samples == ReadSound(folder / "wav-copy.flac").samples);
        EXPECT_GT(Level(flac), 5e-6) << "the tone was lost";
        EXPECT_EQ(Probed(folder / "copy.m4a"), "alac,44100,1,24");
        ASSERT_EQ(Convert({"-f", "copy.m4a", "back.flac", "100", "100"}).status, 0);
        EXPECT_TRUE(ReadSound(folder / "back.flac").samples == flac.samples);
    }
}

}  // namespace
