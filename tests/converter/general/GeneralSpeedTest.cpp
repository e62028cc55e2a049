// Every way of sharing out the general path's work (decoding on a thread of its own, plain data
// read and written as its bytes, runs in each vector form) gives the bytes and the reports of the
// plain way, one frame at a time through libsndfile's conversions: at every width, container,
// byte order, channel count and ratio, and for files cut off or damaged on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "converter/ConvertWaveTempo.h"
#include "converter/general/GeneralConversion.h"
#include "platform/RecordFile.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

struct Outcome {
    std::vector<unsigned char> bytes;
    std::vector<int64_t> reports;
    std::string error;
};

// libsndfile stamps the PEAK chunk of float and double files with the time of writing.
std::vector<unsigned char> WithoutPeakTime(std::vector<unsigned char> bytes) {
    const std::string id = "PEAK";
    const auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
    if (at != bytes.end() && bytes.end() - at >= 16) std::fill(at + 12, at + 16, 0);
    return bytes;
}

// Decoding in line, every sample through libsndfile's conversions, one frame at a time.
GeneralSpeed Plain() { return {false, false, nullptr, nullptr}; }

struct Way {
    const char* name;
    GeneralSpeed speed;
    bool available;
};

std::vector<Way> FastWays() {
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool avx512 = __builtin_cpu_supports("avx512f") != 0;
    return {{"decoding ahead", {true, false, nullptr, nullptr}, true},
            {"as bytes", {false, true, nullptr, nullptr}, true},
            {"decoding ahead, as bytes", {true, true, nullptr, nullptr}, true},
            {"SSE2 runs", {true, true, MixRunSse2, nullptr}, true},
            {"AVX2 runs", {true, true, MixRunAvx2, FloatRunAvx2}, avx2},
            {"AVX-512 runs", {true, true, MixRunAvx512, FloatRunAvx512}, avx512},
            {"AVX-512 runs in line", {false, true, MixRunAvx512, FloatRunAvx512}, avx512}};
}

Outcome Convert(const std::string& source, const std::string& target, double q,
                const GeneralSpeed& speed) {
    RecordingSink sink;
    const std::string error = ErrorMessage([&] {
        RecordFile file = RecordFile::OpenForReading(source);
        std::string why;
        SoundFile decoded = SoundFile::OpenForReading(file.descriptor(), why);
        ASSERT_TRUE(decoded.IsOpen()) << why;
        ConvertWithSndfile(decoded, target, ContainerOf(target), q, sink, speed);
    });
    Outcome outcome{WithoutPeakTime(ReadBytes(target)), sink.reports, error};
    std::filesystem::remove(target);
    return outcome;
}

Sound Noise(int format, int channels, int rate, int64_t frames) {
    Sound sound{format, channels, rate, {}};
    const int bits = IntegerBits(format);
    uint32_t state = 7;
    for (int64_t i = 0; i < frames * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        const double unit = static_cast<double>(state >> 8) * 0x1p-24 * 1.6 - 0.8;
        sound.samples.push_back(bits > 0 ? std::floor(unit * std::ldexp(1.0, bits - 1)) : unit);
    }
    return sound;
}

struct Source {
    const char* name;
    const char* extension;
    int format;
    int channels;
    int rate;
};

class GeneralSpeed : public ::testing::TestWithParam<Source> {};

TEST_P(GeneralSpeed, EveryWayGivesTheBytesAndReportsOfThePlainWay) {
    const Source& s = GetParam();
    TemporaryFolder folder;
    const std::string source = folder / (std::string("in.") + s.extension);
    WriteSound(source, Noise(s.format, s.channels, s.rate, 50'000));  // several decoded pieces
    for (const char* target : {"out.wav", "out.aiff"}) {
        // 1.25 and 0.8 make exact ties; the others long fractions and windows passed over.
        for (const double q : {0.25, -0.2, -0.7, 128.571 / 120.003 - 1, 8.0}) {
            const Outcome plain = Convert(source, folder / target, q, Plain());
            EXPECT_EQ(plain.error, "(no error)");
            for (const Way& way : FastWays()) {
                if (!way.available) continue;
                const Outcome fast = Convert(source, folder / target, q, way.speed);
                EXPECT_EQ(fast.bytes, plain.bytes) << way.name << ", " << target << " q = " << q;
                EXPECT_EQ(fast.reports, plain.reports)
                    << way.name << ", " << target << " q = " << q;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GeneralSpeed,
    ::testing::Values(
        Source{"Flac16Stereo", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100},
        Source{"Flac24Mono", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 96000},
        Source{"Flac8SixChannels", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 6, 48000},
        Source{"VorbisStereo", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100},
        Source{"OpusMono", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000},
        Source{"Mp3Stereo", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100},
        Source{"ImaAdpcmWave", "wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 22050},
        Source{"Wave24Stereo", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100},
        Source{"Wave16Mono", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050},
        Source{"Wave16Stereo", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
        Source{"Wave32Stereo", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 96000},
        Source{"WaveU8Mono", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 11025},
        Source{"WaveU8FiveChannels", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 5, 8000},
        Source{"WaveFloatStereo", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100},
        Source{"Wavex24SixChannels", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, 48000},
        Source{"Rifx24Stereo", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 2, 44100},
        Source{"Aiff16Stereo", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100},
        Source{"Aiff8Mono", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, 8000},
        Source{"AiffFloatMono", "aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 44100},
        Source{"W64Double", "w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 2, 48000},
        Source{"W6424Mono", "w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 1, 44100},
        Source{"Rf6432Mono", "rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_32, 1, 44100},
        Source{"Caf24Stereo", "caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 2, 44100}),
    [](const auto& info) { return info.param.name; });

// A file that ends early, or turns to garbage: both ways meet it at the same frame.
TEST(GeneralSpeedFaults, EveryWayMeetsACutOrDamagedFileAsThePlainWayDoes) {
    TemporaryFolder folder;
    WriteSound(folder / "whole.flac", Noise(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 60'000));
    std::vector<unsigned char> bytes = ReadBytes(folder / "whole.flac");
    WriteBytes(folder / "cut.flac", {bytes.begin(), bytes.begin() + bytes.size() / 2});
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4000; ++i)
        bytes[i] = static_cast<unsigned char>(i * 31);
    WriteBytes(folder / "damaged.flac", bytes);
    // Plain data cut inside a frame, its header still claiming the whole.
    for (const int format :
         {SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG}) {
        WriteSound(folder / "whole.wav", Noise(format, 2, 44100, 60'000));
        const std::vector<unsigned char> wave = ReadBytes(folder / "whole.wav");
        WriteBytes(folder / (format & SF_ENDIAN_BIG ? "cut-rifx.wav" : "cut.wav"),
                   {wave.begin(), wave.begin() + wave.size() / 2 + 1});
    }
    for (const char* name : {"cut.flac", "damaged.flac", "cut.wav", "cut-rifx.wav"}) {
        const Outcome plain = Convert(folder / name, folder / "out.wav", 0.25, Plain());
        for (const Way& way : FastWays()) {
            if (!way.available) continue;
            const Outcome fast = Convert(folder / name, folder / "out.wav", 0.25, way.speed);
            EXPECT_EQ(fast.error, plain.error) << way.name << ", " << name;
            EXPECT_EQ(fast.bytes, plain.bytes) << way.name << ", " << name;
            EXPECT_EQ(fast.reports, plain.reports) << way.name << ", " << name;
        }
    }
}

// A stop asked for in a report (as the command line's signals do) unwinds at once: the decoding
// thread ends, the temporary goes, the old target stays.
TEST(GeneralSpeedFaults, AStopMidwayEndsTheDecoderAndLeavesTheOldTarget) {
    TemporaryFolder folder;
    WriteSound(folder / "in.flac", Noise(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 200'000));
    WriteBytes(folder / "out.wav", {'o', 'l', 'd'});
    struct Stop {};
    RecordingSink sink;
    sink.onReport = [&] {
        if (sink.reports.back() >= 30) throw Stop();
    };
    EXPECT_THROW(ConvertWaveTempo(folder / "in.flac", folder / "out.wav", 100, 125, sink), Stop);
    EXPECT_EQ(sink.reports.back(), 30);
    EXPECT_EQ(ReadBytes(folder / "out.wav"), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(folder.Names().size(), 2u);
}

}  // namespace
