// Plain data read and written as its bytes gives what libsndfile's own conversions give: every
// container and sample encoding with either byte order, floats with their odd values bit for bit,
// files cut inside a frame; and the files it must not read so are left to libsndfile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <random>

#include "platform/RecordFile.h"
#include "soundfile/SoundFile.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// Both counts are odd, which gives 3003 samples: no multiple of 2 or 4, so work done in groups has
// a remainder, and 8-bit and 24-bit data has an odd number of bytes.
constexpr int kChannels = 3;
constexpr int64_t kFrames = 1001;

// One test parameter: the extension names the file, and the format joins libsndfile's flags for
// container, sample encoding and byte order.
struct Layout {
    const char* extension;
    int format;
};

// Full-scale integers as libsndfile's integer reads give them, the extremes among them.
std::vector<int32_t> Integers(unsigned seed) {
    // A fixed seed gives the same samples in each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<int32_t> values(kFrames * kChannels);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = i < 2 ? (i == 0 ? std::numeric_limits<int32_t>::min()
                                    : std::numeric_limits<int32_t>::max())
                          : static_cast<int32_t>(random());
    return values;
}

// Random samples around zero in the file's own type, with the first five replaced by special
// values. The results have to be compared as bytes: a NaN is unequal to itself, and negative zero
// equals zero.
template <typename Value>
std::vector<Value> Floats(unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<Value> any(0, 0.5);
    std::vector<Value> values(kFrames * kChannels);
    for (auto& value : values) value = any(random);
    // Values a conversion could alter: beyond full scale, infinite, not a number, negative zero.
    values[0] = 7.5;
    values[1] = std::numeric_limits<Value>::infinity();
    values[2] = -std::numeric_limits<Value>::quiet_NaN();
    values[3] = -0.0;
    // The smallest subnormal, which arithmetic that flushes such values to zero would lose.
    values[4] = std::numeric_limits<Value>::denorm_min();
    return values;
}

// Writes kFrames frames through libsndfile. The subtype decides how the untyped pointer is cast
// back, so it must point to floats, doubles or 32-bit integers accordingly, and to kFrames *
// kChannels of them. A failed open ends this function but not its caller.
void Make(const std::string& path, int format, const void* values, int subtype) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = kChannels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    if (subtype == SF_FORMAT_FLOAT)
        sf_writef_float(file, static_cast<const float*>(values), kFrames);
    else if (subtype == SF_FORMAT_DOUBLE)
        sf_writef_double(file, static_cast<const double*>(values), kFrames);
    else
        sf_writef_int(file, static_cast<const int*>(values), kFrames);
    sf_close(file);
}

// The file read through libsndfile's conversion and as bytes, from two openings of it.
template <typename Sample>
void ExpectBytesReadAsLibsndfileReads(const std::string& path, int64_t frames,
                                      const std::string& what) {
    // Each reader gets an opening of its own, since two on one descriptor would move each other's
    // file offset.
    RecordFile first = RecordFile::OpenForReading(path);
    RecordFile second = RecordFile::OpenForReading(path);
    std::string why;
    SoundFile converted = SoundFile::OpenForReading(first.descriptor(), why);
    SoundFile raw = SoundFile::OpenForReading(second.descriptor(), why);
    ASSERT_TRUE(raw.IsOpen()) << what << ": " << why;
    ASSERT_TRUE(raw.sampleBytes()) << what;
    const SampleBytes bytes = *raw.sampleBytes();
    std::vector<Sample> expected(kFrames * kChannels);
    ASSERT_EQ(converted.Read(expected.data(), kFrames), frames) << what;
    // Longer than the samples by kReadPast bytes, so that an Unpack loading past the last sample
    // stays inside the buffer.
    std::vector<uint8_t> data(kFrames * kChannels * bytes.width() + SampleBytes::kReadPast);
    std::vector<Sample> got(kFrames * kChannels);
    int64_t read = 0;
    // The first three pieces make 500 frames, and the last is capped at the remaining 501. A cut
    // file returns fewer there, so the position advances by what was read, not by what was asked
    // for.
    for (const int64_t piece : {1, 99, 400, 1000}) {  // reads of several sizes, in order
        const int64_t n = raw.ReadBytes(data.data(), std::min(piece, kFrames - read));
        // Each piece overwrites the start of data, while its samples are appended to those already
        // in got.
        bytes.Unpack(data.data(), n * kChannels, got.data() + read * kChannels);
        read += n;
    }
    ASSERT_EQ(read, frames) << what;
    // Compared as bytes, so that the sign of a zero and the bits of a NaN count too.
    ASSERT_EQ(std::memcmp(got.data(), expected.data(), frames * kChannels * sizeof(Sample)), 0)
        << what;
    // Integers alone have a narrower range of their own to be shifted down to; floats are done at
    // this point.
    if constexpr (std::is_same_v<Sample, int32_t>) {
        // Own range: the same shifted down arithmetically, in the vector form and the plain one,
        // from every offset of the vectors' groups.
        const int down = 32 - IntegerBits(raw.info().format);
        RecordFile third = RecordFile::OpenForReading(path);
        SoundFile again = SoundFile::OpenForReading(third.descriptor(), why);
        // A fresh opening, because the first two have been read to their ends and data holds just
        // the last piece. This read puts the whole file into data at once, as the offsets below
        // need.
        ASSERT_EQ(again.ReadBytes(data.data(), kFrames), frames);
        got.push_back(0);  // room for the mark after the last sample
        for (const bool vectors : {true, false}) {
            // A copy with the form forced, so that both are tested whatever the file's own
            // SampleBytes chose.
            SampleBytes form = bytes;
            form.vectors = vectors;
            for (int64_t from = 0; from < 5; ++from) {
                // Filled anew for each pass, so that results of the pass before cannot stand in
                // for samples this one left out.
                std::fill(got.begin(), got.end(), 0x5A5A5A5A);
                const int64_t samples = frames * kChannels - from;
                // With 24 bits, down is 32 - 24 = 8, and a libsndfile value of 0x7FFFFF00 must
                // arrive as 0x7FFFFF. Starting at a later sample moves the source by whole samples
                // and also shortens the run, so the remainder after the groups changes too.
                form.Unpack(data.data() + from * bytes.width(), samples, got.data(), down);
                for (int64_t i = 0; i < samples; ++i)
                    ASSERT_EQ(got[i], expected[from + i] >> down)
                        << what << (vectors ? ", vectors" : ", plain") << ": sample " << i;
                // The element right after the last sample must still hold the fill value.
                EXPECT_EQ(got[samples], 0x5A5A5A5A) << what << ": unpacked past the samples";
            }
        }
    }
}

// Adds nothing to the base class but a name, under which the tests below run once for each layout.
class Plain : public ::testing::TestWithParam<Layout> {};

TEST_P(Plain, IsReadAsBytesAsLibsndfileConvertsIt) {
    const Layout& layout = GetParam();
    const int subtype = layout.format & SF_FORMAT_SUBMASK;
    TemporaryFolder folder;
    const std::string path = folder / (std::string("in.") + layout.extension);
    // The subtype serves as the seed, so each encoding gets samples of its own.
    const std::vector<int32_t> integers = Integers(subtype);
    const std::vector<float> floats = Floats<float>(subtype);
    const std::vector<double> doubles = Floats<double>(subtype);
    // Must follow the same choice by subtype as Make, which casts the pointer back.
    const void* values = subtype == SF_FORMAT_FLOAT    ? static_cast<const void*>(floats.data())
                         : subtype == SF_FORMAT_DOUBLE ? static_cast<const void*>(doubles.data())
                                                       : static_cast<const void*>(integers.data());
    Make(path, layout.format, values, subtype);
    // Floating-point files are compared in their own type, where no conversion can hide a changed
    // bit; all integer widths go through 32 bits.
    if (subtype == SF_FORMAT_FLOAT)
        ExpectBytesReadAsLibsndfileReads<float>(path, kFrames, "whole");
    else if (subtype == SF_FORMAT_DOUBLE)
        ExpectBytesReadAsLibsndfileReads<double>(path, kFrames, "whole");
    else
        ExpectBytesReadAsLibsndfileReads<int32_t>(path, kFrames, "whole");
}

TEST_P(Plain, IsWrittenAsBytesAsLibsndfileConvertsIt) {
    const Layout& layout = GetParam();
    const int subtype = layout.format & SF_FORMAT_SUBMASK;
    // Float layouts have a SampleBytes too, so it is integers() that keeps them from being written
    // as bytes.
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        // Written by libsndfile, which also keeps their peaks.
        EXPECT_FALSE(SampleBytesOf(layout.format, false)->integers());
        return;
    }
    TemporaryFolder folder;
    const std::vector<int32_t> values = Integers(9);
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = kChannels;
    info.format = layout.format;
    // Through libsndfile's conversion, then as bytes packed in the plain form and the vector one.
    std::vector<unsigned char> files[3];
    // The first file is the reference for the other two.
    for (const int way : {0, 1, 2}) {
        const bool asBytes = way > 0;
        const std::string path = folder / (std::to_string(way) + "." + layout.extension);
        {
            const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(descriptor, 0);
            SoundFile target = SoundFile::OpenForWriting(descriptor, info);
            if (asBytes) {
                ASSERT_TRUE(target.sampleBytes());
                SampleBytes bytes = *target.sampleBytes();
                bytes.vectors = way == 2;
                // Exactly width() bytes a sample, without the spare room that unpacking gets.
                std::vector<uint8_t> data(values.size() * bytes.width());
                bytes.Pack(values.data(), kFrames * kChannels, data.data());
                // In two writes, one of them a single frame.
                target.WriteBytes(data.data(), 1);
                // WriteBytes counts frames but the pointer moves in bytes: with 24 bits, the
                // second write starts 3 * 3 = 9 bytes in.
                target.WriteBytes(data.data() + kChannels * bytes.width(), kFrames - 1);
            } else {
                target.Write(values.data(), kFrames);
            }
            // Closed before the descriptor, as libsndfile completes the header on closing; the
            // file is read back only after both.
            target.Close();
            ::close(descriptor);
        }
        files[way] = ReadBytes(path);
    }
    // Whole files are compared, so the header's sizes and the pad byte after odd data have to
    // agree as well as the samples.
    EXPECT_EQ(files[1], files[0]) << "plain";
    EXPECT_EQ(files[2], files[0]) << "vectors";
}

// Layouts without a byte-order flag use their container's usual order, little-endian for WAV and
// big-endian for AIFF; the flagged ones reverse it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Plain,
    ::testing::Values(Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
                      Layout{"wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
                      Layout{"wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},  // RIFX
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG},
                      Layout{"wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE | SF_ENDIAN_BIG},
                      Layout{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
                      Layout{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                      Layout{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                      Layout{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32},
                      Layout{"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                      Layout{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE},
                      Layout{"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_U8},
                      Layout{"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
                      Layout{"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
                      Layout{"rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
                      Layout{"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
                      Layout{"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
                      Layout{"caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE}),
    [](const auto& info) {
        // GoogleTest wants names that are unique in the suite and made of letters, digits and
        // underscores, for example wav_big_24.
        std::string name = info.param.extension;
        const int format = info.param.format;
        // These files share the extension wav, so without this the 24-bit WAV and WAVEX layouts
        // would both be called wav_24.
        if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX) name = "wavex";
        if ((format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG) name += "_big";
        if ((format & SF_FORMAT_ENDMASK) == SF_ENDIAN_LITTLE) name += "_little";
        const int bits = IntegerBits(format);
        const int subtype = format & SF_FORMAT_SUBMASK;
        // The u marks unsigned 8-bit samples, as in wav_8u beside aiff_8.
        name += bits > 0 ? "_" + std::to_string(bits) + (subtype == SF_FORMAT_PCM_U8 ? "u" : "")
                : subtype == SF_FORMAT_FLOAT ? "_float"
                                             : "_double";
        return name;
    });

// Cut inside the last frame, and inside the second last's last sample: the part is no frame.
TEST(SampleBytes, CutInsideAFrameReadAsLibsndfileReadsIt) {
    for (const int format :
         std::initializer_list<int>{SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                                    SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, SF_FORMAT_PCM_32}) {
        TemporaryFolder folder;
        const std::string whole = folder / "whole.wav";
        const std::vector<int32_t> integers = Integers(4);
        // The byte-order flag goes into the file's format but is masked out of the subtype.
        Make(whole, SF_FORMAT_WAV | format, integers.data(), format & SF_FORMAT_SUBMASK);
        const std::vector<unsigned char> bytes = ReadBytes(whole);
        const int width = IntegerBits(format) / 8;
        // 3003 samples of 1 or 3 bytes are odd and bring a pad byte; those of 2 or 4 bytes are
        // even and bring none.
        const int pad = kFrames * kChannels * width % 2;  // after data of an odd size
        // With 24 bits the cuts are 1 and 10 bytes. The first breaks the last frame and leaves
        // 1000 whole ones; the second removes that frame and one byte of the frame before, leaving
        // 999.
        for (const int cut : {1, kChannels * width + 1}) {
            // The pad byte goes first, or a cut of one byte would remove only the pad and leave
            // all frames whole. The header is copied unchanged and still states the full length.
            WriteBytes(folder / "cut.wav", {bytes.begin(), bytes.end() - pad - cut});
            ExpectBytesReadAsLibsndfileReads<int32_t>(
                folder / "cut.wav", kFrames - 1 - (cut > 1),
                "format " + std::to_string(format) + " cut by " + std::to_string(cut));
        }
    }
}

// Encoded data, and containers that pack their samples in blocks of their own, go through
// libsndfile's decoders.
TEST(SampleBytes, AreNoneWhereTheDataIsNotSampleBySample) {
    // The subtype alone does not settle it: 16-bit and 24-bit PCM have a byte form in WAV, but
    // none in FLAC or PAF.
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, SF_FORMAT_WAV | SF_FORMAT_ULAW,
                             SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_PAF | SF_FORMAT_PCM_24,
                             SF_FORMAT_AIFF | SF_FORMAT_DWVW_24})
        EXPECT_FALSE(SampleBytesOf(format, false)) << std::hex << format;
}

}  // namespace
