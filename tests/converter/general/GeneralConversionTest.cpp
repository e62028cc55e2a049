// The general path: sources of every layout and sample type that libsndfile reads, converted into
// every target format and read back with libsndfile, against the rules computed plainly here:
// positions by the extended chain, frames from N on silent, the mix in extended precision,
// integers rounded half to even and clipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "converter/ConvertWaveTempo.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

// Converts generated sound files with ConvertWaveTempo and compares what is read back with a slow,
// separate calculation. Source makes the samples, Convert writes them, runs the conversion and
// reads the result, and Expected computes the same output from the samples in memory and the ratio
// less one. The fixture's folder and sink carry state between these steps: a conversion leaves its
// reports in the sink, and Convert empties the folder again so that it can be called repeatedly.
// Lossy targets are held to length and level, and further tests cover refusals and unusual inputs.
double SpeedRatioLessOne(double from, double to) {
    return static_cast<double>(static_cast<long double>(to) / from - 1);
}

// Divides in extended precision and drops the fraction, so a last partial frame is not counted.
// From 120 to 150, q is 0.25 and 10001 source frames give 10001 / 1.25 = 8000.8, hence 8000.
int64_t OutputFrames(int64_t sourceFrames, double q) {
    return static_cast<int64_t>(static_cast<long double>(sourceFrames) / (q + 1.0L));
}

// Deterministic samples over the whole range of the source's type, floats a little beyond
// full scale so that narrower targets must clip.
Sound Source(int format, int channels, int rate, int64_t frames) {
    Sound sound{format, channels, rate, {}};
    const int bits = IntegerBits(format);
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int64_t i = 0; i < frames * channels; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The upper 53 bits fit a double exactly, so the largest value is 1 - 2^-53 and 1 itself
        // cannot occur.
        const double unit = static_cast<double>(state >> 11) * 0x1p-53;  // [0, 1)
        if (bits > 0) {
            // For 16 bits low is -32768 and the sum below is -32768 + unit * 65536. Since unit
            // stays under 1, rounding down gives at most 32767, and a unit of 0.5 gives 0.
            const long double low = -std::ldexp(1.0L, bits - 1);
            sound.samples.push_back(std::floor(low + unit * -2 * low));
        } else {
            // The values run from -1.25 to 1.25 and are cut to float for double sources too.
            sound.samples.push_back(static_cast<float>(unit * 2.5 - 1.25));
        }
    }
    return sound;
}

// What the target must hold: the mix at each position, in the target's own units.
std::vector<long double> Expected(const Sound& source, int targetFormat, double q) {
    const int sourceBits = IntegerBits(source.format);
    const int targetBits = IntegerBits(targetFormat);
    // Full scale is 2^(bits - 1) for integers and 1 for floats. From 32 to 24 bits the factor is
    // 2^23 / 2^31 = 1/256; from float to 24 bits it is 8388608. Being a power of two, it adds no
    // rounding of its own.
    const long double scale = (targetBits > 0 ? std::ldexp(1.0L, targetBits - 1) : 1.0L) /
                              (sourceBits > 0 ? std::ldexp(1.0L, sourceBits - 1) : 1.0L);
    const int64_t frames = source.frames();
    const int channels = source.channels;
    // The silent frame matters at the end: four source frames from 100 to 80 give five output
    // frames, the last at position 3.2, which mixes frame 3 with frame 4, one past the source.
    auto sample = [&](int64_t frame, int c) {
        return frame < frames ? source.samples[static_cast<std::size_t>(frame * channels + c)]
                              : 0.0L;
    };
    std::vector<long double> expected;
    double position = 0;
    for (int64_t k = 0; k < OutputFrames(frames, q); ++k) {
        // The position is rounded to double after each step, with q added before 1. A product k *
        // (q + 1) would round differently, and the expected samples would drift away from the
        // chain of additions.
        if (k > 0) position = static_cast<double>((static_cast<long double>(position) + q) + 1);
        const auto n = static_cast<int64_t>(position);
        const double t = position - static_cast<double>(n);
        for (int c = 0; c < channels; ++c) {
            const long double mix =
                ((1 - static_cast<long double>(t)) * sample(n, c) + t * sample(n + 1, c)) * scale;
            if (targetBits > 0) {
                // The limits are lopsided: 24 bits hold -8388608 to 8388607. Clamping comes before
                // rounding, so a float sample of 1.25, which scales to 10485760, becomes 8388607.
                // lrint then follows the current rounding mode, by default half to even: 2.5 gives
                // 2 and 3.5 gives 4.
                const long double highest = std::ldexp(1.0L, targetBits - 1) - 1;
                expected.push_back(std::lrint(std::clamp(mix, -highest - 1, highest)));
            } else if ((targetFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE) {
                expected.push_back(static_cast<double>(mix));
            } else {
                expected.push_back(static_cast<float>(mix));
            }
        }
    }
    return expected;
}

// Fixture with a fresh folder and sink for each test. Convert needs the folder empty when it is
// called, because it counts the files left after the conversion.
class GeneralConversion : public testing::Test {
protected:
    // Converts `source` (kept in a file named in.<sourceExtension>) into out.<targetExtension>
    // and reads the result back; checks what every conversion must keep.
    Sound Convert(const Sound& source, const std::string& sourceExtension,
                  const std::string& targetExtension, double from, double to) {
        const std::string in = folder / ("in." + sourceExtension);
        const std::string out = folder / ("out." + targetExtension);
        WriteSound(in, source);
        const Bytes before = ReadBytes(in);
        // Starts from an empty record, so the counts below belong to this conversion alone; the
        // caller may still read them after the return.
        sink = RecordingSink();
        ConvertWaveTempo(in, out, from, to, sink);
        EXPECT_EQ(ReadBytes(in), before);
        EXPECT_EQ(sink.finished, 1);
        // Only the source and the target may be left, so a temporary file that outlives the
        // conversion fails here.
        EXPECT_EQ(folder.Names().size(), 2u);
        EXPECT_FALSE(sink.reports.empty());
        // EXPECT_FALSE does not stop the function, and front() on an empty vector is undefined.
        if (!sink.reports.empty()) {
            EXPECT_EQ(sink.reports.front(), 0);
        }
        EXPECT_TRUE(std::is_sorted(sink.reports.begin(), sink.reports.end()));
        for (int64_t percent : sink.reports) EXPECT_LE(percent, 100);
        Sound result = ReadSound(out);
        // Both files go, or the count of two would fail on the next call if it uses another
        // extension.
        std::filesystem::remove(in);
        std::filesystem::remove(out);
        return result;
    }

    TemporaryFolder folder;
    RecordingSink sink;
};

// One row of the table: the file to generate and the target to expect. The name shows up in test
// output and, with its punctuation replaced, in the test's own name.
struct Layout {
    const char* name;
    int sourceFormat;
    const char* sourceExtension;
    int channels;
    int rate;
    int64_t frames;
    const char* targetExtension;
    int targetFormat;  // what the target must be
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class EveryLayout : public GeneralConversion, public testing::WithParamInterface<Layout> {};

TEST_P(EveryLayout, ConvertsExactlyByTheRules) {
    const Layout& layout = GetParam();
    const Sound source = Source(layout.sourceFormat, layout.channels, layout.rate, layout.frames);
    for (const auto& [from, to] : {std::pair{120.0, 150.0}, {100.0, 80.0}, {3.0, 7.0}}) {
        const double q = SpeedRatioLessOne(from, to);
        const Sound result =
            Convert(source, layout.sourceExtension, layout.targetExtension, from, to);
        EXPECT_EQ(result.format, layout.targetFormat);
        EXPECT_EQ(result.channels, layout.channels);
        EXPECT_EQ(result.rate, layout.rate);
        // Must stop the test on a mismatch, since the loop below indexes the result by the
        // expected length.
        ASSERT_EQ(result.frames(), OutputFrames(layout.frames, q)) << from << " -> " << to;
        const std::vector<long double> expected = Expected(source, layout.targetFormat, q);
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(result.samples[i], expected[i])
                << from << " -> " << to << ", sample " << i << " (frame "
                << i / static_cast<std::size_t>(layout.channels) << ")";
    }
}

// Long enough for the runs of plain steps to meet window, piece and report boundaries many times.
TEST_F(GeneralConversion, LongSourcesConvertExactlyAcrossEveryBoundary) {
    const struct {
        int format;
        int channels;
    } layouts[] = {{SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 6},
                   {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
                   {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2}};
    for (const auto& layout : layouts) {
        const Sound source = Source(layout.format, layout.channels, 44100, 100'003);
        const char* extension =
            (layout.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "flac" : "wav";
        // 1.25 is exact in binary while 0.8 and 131.3 / 97 are not, so the chain of positions is
        // tried both with and without rounding. From 100 to 125 the 100003 frames become 80002.
        for (const auto& [from, to] : {std::pair{100.0, 125.0}, {125.0, 100.0}, {97.0, 131.3}}) {
            const double q = SpeedRatioLessOne(from, to);
            const Sound result = Convert(source, extension, "wav", from, to);
            // The sample type is kept and only the container changes, so 24-bit FLAC is expected
            // as 24-bit WAV.
            const std::vector<long double> expected =
                Expected(source, (layout.format & SF_FORMAT_SUBMASK) | SF_FORMAT_WAV, q);
            ASSERT_EQ(result.samples.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(result.samples[i], expected[i])
                    << layout.channels << " channels, " << from << " -> " << to << ", sample " << i;
        }
    }
}

constexpr int kWav = SF_FORMAT_WAV;
constexpr int kAiff = SF_FORMAT_AIFF;
constexpr int kFlac = SF_FORMAT_FLAC;

// The last column records the choice of target format. Sample types carry over where the container
// takes them; signed 8-bit AIFF turns into unsigned 8-bit WAV, and 32-bit, float and double
// sources become 24-bit FLAC. The spellings WAV, Aif and FLAC check that the case of an extension
// does not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, EveryLayout,
    testing::Values(Layout{"mono 16-bit at 8 kHz, odd length", kWav | SF_FORMAT_PCM_16, "wav", 1,
                           8000, 10001, "wav", kWav | SF_FORMAT_PCM_16},
                    Layout{"24-bit stereo at 96 kHz", kWav | SF_FORMAT_PCM_24, "wav", 2, 96000,
                           9000, "wav", kWav | SF_FORMAT_PCM_24},
                    Layout{"32-bit with 6 channels", kWav | SF_FORMAT_PCM_32, "wav", 6, 48000, 3001,
                           "WAV", kWav | SF_FORMAT_PCM_32},
                    Layout{"unsigned 8-bit WAV", kWav | SF_FORMAT_PCM_U8, "wav", 2, 22050, 5000,
                           "wav", kWav | SF_FORMAT_PCM_U8},
                    Layout{"float WAV", kWav | SF_FORMAT_FLOAT, "wav", 2, 44100, 5000, "wav",
                           kWav | SF_FORMAT_FLOAT},
                    Layout{"double WAV", kWav | SF_FORMAT_DOUBLE, "wav", 1, 44100, 5000, "wav",
                           kWav | SF_FORMAT_DOUBLE},
                    Layout{"WAVEX 24-bit with 6 channels", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
                           "wav", 6, 48000, 2000, "wav", kWav | SF_FORMAT_PCM_24},
                    Layout{"RIFX 32-bit", (SF_FORMAT_WAV | SF_ENDIAN_BIG) | SF_FORMAT_PCM_32, "wav",
                           2, 44100, 4000, "wav", kWav | SF_FORMAT_PCM_32},
                    Layout{"W64 float", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "w64", 2, 44100, 4000,
                           "wav", kWav | SF_FORMAT_FLOAT},
                    Layout{"RF64 24-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "rf64", 2, 44100, 4000,
                           "wav", kWav | SF_FORMAT_PCM_24},
                    Layout{"signed 8-bit AIFF to AIFF", kAiff | SF_FORMAT_PCM_S8, "aiff", 2, 44100,
                           4000, "aiff", kAiff | SF_FORMAT_PCM_S8},
                    Layout{"signed 8-bit AIFF to WAV", kAiff | SF_FORMAT_PCM_S8, "aiff", 1, 44100,
                           4000, "wav", kWav | SF_FORMAT_PCM_U8},
                    Layout{"24-bit AIFF to .aif", kAiff | SF_FORMAT_PCM_24, "aif", 2, 44100, 4000,
                           "Aif", kAiff | SF_FORMAT_PCM_24},
                    Layout{"float AIFF", kAiff | SF_FORMAT_FLOAT, "aiff", 2, 44100, 3000, "aiff",
                           kAiff | SF_FORMAT_FLOAT},
                    Layout{"16-bit FLAC to FLAC", kFlac | SF_FORMAT_PCM_16, "flac", 2, 44100, 6000,
                           "flac", kFlac | SF_FORMAT_PCM_16},
                    Layout{"24-bit FLAC to WAV", kFlac | SF_FORMAT_PCM_24, "flac", 2, 96000, 6000,
                           "wav", kWav | SF_FORMAT_PCM_24},
                    Layout{"8-bit FLAC to FLAC", kFlac | SF_FORMAT_PCM_S8, "flac", 1, 8000, 3001,
                           "FLAC", kFlac | SF_FORMAT_PCM_S8},
                    Layout{"32-bit WAV to FLAC takes 24 bits", kWav | SF_FORMAT_PCM_32, "wav", 2,
                           44100, 4000, "flac", kFlac | SF_FORMAT_PCM_24},
                    Layout{"float WAV to FLAC clips to 24 bits", kWav | SF_FORMAT_FLOAT, "wav", 2,
                           44100, 4000, "flac", kFlac | SF_FORMAT_PCM_24},
                    Layout{"double WAV to FLAC", kWav | SF_FORMAT_DOUBLE, "wav", 2, 44100, 4000,
                           "flac", kFlac | SF_FORMAT_PCM_24},
                    Layout{"16-bit stereo WAV to AIFF", kWav | SF_FORMAT_PCM_16, "wav", 2, 44100,
                           4000, "aiff", kAiff | SF_FORMAT_PCM_16},
                    Layout{"16-bit stereo WAV to FLAC", kWav | SF_FORMAT_PCM_16, "wav", 2, 44100,
                           4000, "flac", kFlac | SF_FORMAT_PCM_16}),
    [](const testing::TestParamInfo<Layout>& info) {
        // GoogleTest takes only letters, digits and underscores in these names and wants them
        // unique. "24-bit AIFF to .aif" becomes 24_bit_AIFF_to__aif, so two rows must differ in
        // more than punctuation.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(GeneralConversion, SixteenBitStereoGivesTheExactPathsFramesInEveryContainer) {
    const Sound samples = Source(kWav | SF_FORMAT_PCM_16, 2, 44100, 7001);
    for (const auto& [from, to] : {std::pair{120.0, 150.0}, {100.0, 80.0}, {7.0, 3.0}}) {
        const Sound exact = Convert(samples, "wav", "wav", from, to);  // the canonical WAV
        const struct {
            int container;
            const char* extension;
        } containers[] = {{SF_FORMAT_WAVEX, "wav"}, {(SF_FORMAT_WAV | SF_ENDIAN_BIG), "wav"},
                          {SF_FORMAT_W64, "w64"},   {SF_FORMAT_RF64, "rf64"},
                          {kAiff, "aiff"},          {kFlac, "flac"}};
        // Only the container differs from the first conversion, so equal samples tie the general
        // path to the exact one without the use of Expected.
        for (const auto& [container, extension] : containers) {
            Sound source = samples;
            source.format = container | SF_FORMAT_PCM_16;
            const Sound general = Convert(source, extension, "wav", from, to);
            EXPECT_EQ(general.format, kWav | SF_FORMAT_PCM_16);
            EXPECT_EQ(general.samples, exact.samples) << extension << ", " << from << " -> " << to;
        }
    }
}

TEST_F(GeneralConversion, ReportsTheShareOfTheSourceAboutOncePerPercent) {
    Convert(Source(kFlac | SF_FORMAT_PCM_16, 2, 44100, 200000), "flac", "flac", 120, 150);
    // There are 101 whole percents from 0 to 100, which gives the upper bound. The lower bound,
    // and the step of 2 allowed below, leave room for a percent to be skipped now and then.
    EXPECT_GE(sink.reports.size(), 90u);
    EXPECT_LE(sink.reports.size(), 101u);
    EXPECT_GE(sink.reports.back(), 99);
    for (std::size_t i = 1; i < sink.reports.size(); ++i)
        EXPECT_LE(sink.reports[i] - sink.reports[i - 1], 2) << i;
}

// A tone at half full scale, for the lossy codecs, which keep sound rather than samples.
Sound Tone(int format, int rate, int64_t frames) {
    Sound sound{format, 2, rate, {}};
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            sound.samples.push_back(std::round(16384 * std::sin(2 * M_PI * 440 * (i + c) / rate)));
    return sound;
}

TEST_F(GeneralConversion, LossyTargetsAndSourcesKeepLengthAndLevel) {
    const Sound tone = Tone(kWav | SF_FORMAT_PCM_16, 48000, 96000);
    const double q = SpeedRatioLessOne(120, 150);
    const int64_t frames = OutputFrames(96000, q);
    const struct {
        const char* extension;
        int format;
    } targets[] = {{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                   {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
                   {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
                   {"OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
    for (const auto& [extension, format] : targets) {
        const std::string encoded = folder / (std::string("tone.") + extension);
        WriteSound(folder / "tone.wav", tone);
        sink = RecordingSink();
        ConvertWaveTempo(folder / "tone.wav", encoded, 120, 150, sink);
        const Sound lossy = ReadSound(encoded);
        EXPECT_EQ(lossy.format, format) << extension;
        // A codec may pad or trim, so the length is compared with a margin: 96000 frames at 1.25
        // give 76800, and 2 percent of that is 1536.
        EXPECT_NEAR(lossy.frames(), frames, frames / 50) << extension;
        EXPECT_NEAR(Level(lossy), Level(tone), 0.1 * Level(tone)) << extension;

        // Back from the lossy file: decoded as floats, written as 16-bit PCM.
        for (const char* lossless : {"wav", "flac", "aiff"}) {
            const std::string decoded = folder / (std::string("decoded.") + lossless);
            sink = RecordingSink();
            // The inverse change, 150 to 120, lengthens the sound by 1.25 and so leads back to
            // about 96000 frames.
            ConvertWaveTempo(encoded, decoded, 150, 120, sink);
            const Sound back = ReadSound(decoded);
            EXPECT_EQ(back.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << extension;
            EXPECT_NEAR(back.frames(), lossy.frames() * 1.25, frames / 50) << extension;
            EXPECT_NEAR(Level(back), Level(tone), 0.1 * Level(tone)) << extension;
            std::filesystem::remove(decoded);
        }
        std::filesystem::remove(encoded);
    }
}

// Float sources hold any bits: no number, infinities, values far beyond full scale. A lossy
// target takes them as silence and full scale (LAME aborted the program on them), the speed
// change and the time stretch alike; a float WAV target keeps them as they are.
TEST_F(GeneralConversion, FloatsBeyondFullScaleAndNoNumberReachLossyEncodersWithinIt) {
    Sound wild{kWav | SF_FORMAT_FLOAT, 2, 48000, {}};
    const long double odd[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               3e38L,
                               -3e38L,
                               0.5L};
    for (int i = 0; i < 48000; ++i) {
        // The left channel cycles through the six odd values while the right one carries a plain
        // sine, so both kinds meet in one frame.
        wild.samples.push_back(odd[i % 6]);
        wild.samples.push_back(std::sin(i * 0.05L) * 0.5L);
    }
    WriteSound(folder / "wild.wav", wild);
    for (const Pitch pitch : {Pitch::kFollowsTempo, Pitch::kKept})
        for (const char* extension : {"mp3", "ogg", "opus"}) {
            const std::string target = folder / (std::string("out.") + extension);
            sink = RecordingSink();
            ConvertWaveTempo(folder / "wild.wav", target, 120, 150, sink, pitch);
            const Sound out = ReadSound(target);
            EXPECT_GT(out.frames(), 30000) << extension;
            for (const long double sample : out.samples)
                ASSERT_TRUE(std::isfinite(sample)) << extension;
        }
    sink = RecordingSink();
    ConvertWaveTempo(folder / "wild.wav", folder / "out.wav", 100, 100, sink);
    const Sound kept = ReadSound(folder / "out.wav");
    EXPECT_TRUE(std::isnan(kept.samples[0]));
    // With equal tempi the positions fall on whole frames. Sample 6 is the left one of frame 3, so
    // it is the fourth odd value, 3e38; the left value after it is finite, and with weight zero it
    // adds nothing.
    EXPECT_EQ(kept.samples[6], 3e38f);
}

struct Unholdable {
    const char* name;
    int channels;
    int rate;
    const char* targetExtension;
    std::string message;
};

void PrintTo(const Unholdable& u, std::ostream* out) { *out << u.name; }

class TargetCannotHold : public GeneralConversion,
                         public testing::WithParamInterface<Unholdable> {};

TEST_P(TargetCannotHold, IsRefusedBeforeAnyFileIsMade) {
    const Unholdable& u = GetParam();
    const Sound source = Source(kWav | SF_FORMAT_PCM_16, u.channels, u.rate, 1000);
    WriteSound(folder / "in.wav", source);
    const std::string target = folder / (std::string("out.") + u.targetExtension);
    EXPECT_EQ(ErrorMessage([&] { ConvertWaveTempo(folder / "in.wav", target, 120, 150, sink); }),
              u.message);
    // Finding the source alone shows that neither a target nor a temporary file was left, and the
    // untouched sink that the refusal came before the first report.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
    EXPECT_EQ(sink.finished, 0);
    EXPECT_TRUE(sink.reports.empty());
}

const char* const kMp3Rates = "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000";

// The rows break one limit at a time: too many channels come with an ordinary rate, and an
// unsupported rate with one or two channels, so the message cannot depend on which check runs
// first.
INSTANTIATE_TEST_SUITE_P(
    Table, TargetCannotHold,
    testing::Values(
        Unholdable{"MP3 at 96 kHz", 2, 96000, "mp3",
                   std::string("Das Zielformat MP3 kann keine Abtastrate von 96000 Hz speichern "
                               "(möglich: ") +
                       kMp3Rates + " Hz)"},
        Unholdable{"MP3 with 6 channels", 6, 44100, "mp3",
                   "Das Zielformat MP3 kann höchstens 2 Kanäle speichern; die Quelldatei hat 6"},
        Unholdable{"Opus at 44.1 kHz", 2, 44100, "opus",
                   "Das Zielformat Opus kann keine Abtastrate von 44100 Hz speichern (möglich: "
                   "8000, 12000, 16000, 24000, 48000 Hz)"},
        Unholdable{"Vorbis at 384 kHz", 1, 384000, "ogg",
                   "Das Zielformat Ogg Vorbis kann keine Abtastrate von 384000 Hz speichern "
                   "(möglich: bis 192000 Hz)"},
        Unholdable{"FLAC with 10 channels", 10, 44100, "flac",
                   "Das Zielformat FLAC kann höchstens 8 Kanäle speichern; die Quelldatei hat 10"},
        Unholdable{"Vorbis with 10 channels", 10, 44100, "ogg",
                   "Das Zielformat Ogg Vorbis kann höchstens 8 Kanäle speichern; die Quelldatei "
                   "hat 10"}),
    [](const testing::TestParamInfo<Unholdable>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(GeneralConversion, SourcesThatNoPathReads) {
    const std::string in = folder / "in.flac";
    // Carries the FLAC marker and then six bytes, far too few for the stream description that FLAC
    // requires.
    WriteBytes(in, {'f', 'L', 'a', 'C', 0, 0, 0, 1, 2, 3});
    const std::string message =
        ErrorMessage([&] { ConvertWaveTempo(in, folder / "out.wav", 120, 150, sink); });
    // Searching backwards from position 0 tests for the prefix only. The reason in brackets is
    // left open, so its wording may change without breaking the test.
    EXPECT_EQ(message.rfind("Die Quelldatei ist keine lesbare Audiodatei (", 0), 0u) << message;
    EXPECT_EQ(message.back(), ')');
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.flac"});
}

TEST_F(GeneralConversion, ZeroTempiEmptySourcesAndEmptyOutputsAreRefused) {
    const Sound empty{kWav | SF_FORMAT_PCM_24, 2, 44100, {}};
    const Sound some = Source(kWav | SF_FORMAT_PCM_24, 2, 44100, 100);
    // Zero tempi end in two messages: a number over 0 is a division by zero, and 0 / 0 an invalid
    // operation. An empty source with target tempo 0 is again 0 / 0, as both its length and the
    // ratio are 0. In the last row 100 frames at ratio 110 give 0.9, which is cut to no frame.
    const struct {
        const Sound* source;
        double from, to;
        const char* message;
    } cases[] = {{&some, 0, 120, "Gleitkommadivision durch Null"},
                 {&some, 0, 0, "Ungültige Gleitkommaoperation"},
                 {&some, 120, 0, "Gleitkommadivision durch Null"},
                 {&empty, 120, 0, "Ungültige Gleitkommaoperation"},
                 {&empty, 120, 100, "Gleitkommadivision durch Null"},
                 {&some, 10, 1100,
                  "Die Quelldatei ist für dieses Tempoverhältnis zu kurz: die Zieldatei bekäme "
                  "keinen Frame"}};
    for (const auto& c : cases) {
        WriteSound(folder / "in.wav", *c.source);
        sink = RecordingSink();
        EXPECT_EQ(ErrorMessage([&] {
                      ConvertWaveTempo(folder / "in.wav", folder / "out.flac", c.from, c.to, sink);
                  }),
                  c.message)
            << c.from << " -> " << c.to;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
    }
}

TEST_F(GeneralConversion, WaveLayoutsBesideSixteenBitStereoAreConverted) {
    // Built byte by byte, as other programs write them: r = 1 gives back every frame.
    const Bytes data = FrameBytes(TestFrames(48));  // 192 bytes: whole frames for each layout
    // In the format bodies tag 1 is integer PCM and 3 is float. The 192 bytes make 32 frames of
    // 24-bit stereo at 6 bytes each and 16 frames of six 16-bit channels at 12 bytes each.
    const struct {
        const char* name;
        Bytes format;
        int sndfileFormat;
    } layouts[] = {{"8-bit stereo", FormatBody(1, 2, 8), kWav | SF_FORMAT_PCM_U8},
                   {"8-bit, 4 channels", FormatBody(1, 4, 8), kWav | SF_FORMAT_PCM_U8},
                   {"24-bit stereo", FormatBody(1, 2, 24), kWav | SF_FORMAT_PCM_24},
                   {"16-bit mono", FormatBody(1, 1, 16), kWav | SF_FORMAT_PCM_16},
                   {"32-bit mono", FormatBody(1, 1, 32), kWav | SF_FORMAT_PCM_32},
                   {"16-bit, 6 channels", FormatBody(1, 6, 16), kWav | SF_FORMAT_PCM_16},
                   {"float stereo", FormatBody(3, 2, 32), kWav | SF_FORMAT_FLOAT}};
    for (const auto& layout : layouts) {
        WriteBytes(folder / "in.wav", Riff({Chunk("fmt ", layout.format), Chunk("data", data)}));
        sink = RecordingSink();
        ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 120, 120, sink);
        const Sound source = ReadSound(folder / "in.wav");
        const Sound result = ReadSound(folder / "out.wav");
        EXPECT_EQ(result.format, layout.sndfileFormat) << layout.name;
        EXPECT_EQ(result.channels, source.channels) << layout.name;
        EXPECT_EQ(result.samples, source.samples) << layout.name;
        EXPECT_EQ(sink.finished, 1);
    }
}

TEST_F(GeneralConversion, SourcesOfTwoGibibytesAndMore) {
    // A sparse file holds 2 GiB of data without taking the space; the exact path's 32-bit
    // sizes cannot take it.
    Bytes header = CanonicalWave({});
    // In the 44-byte header the data size stands at offset 40 and the RIFF size at 4; the latter
    // also counts the 36 header bytes that follow it.
    Put32At(header, 40, 0x80000000u);
    Put32At(header, 4, 0x80000000u + 36);
    WriteBytes(folder / "in.wav", header);
    // Lengthens the file past its header with a hole that reads as zeros, which is why silence is
    // expected below. A failure ends the test, since the header would promise data that is absent.
    ASSERT_EQ(truncate((folder / "in.wav").c_str(), 44 + 0x80000000LL), 0);
    ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 1, 100000, sink);
    const Sound result = ReadSound(folder / "out.wav");
    // 0x80000000 bytes are 536870912 frames of 4 bytes; at ratio 100000 this leaves 5368, so the
    // output stays small although its positions span the whole source.
    EXPECT_EQ(result.frames(), OutputFrames(0x80000000LL / 4, SpeedRatioLessOne(1, 100000)));
    EXPECT_EQ(result.samples, std::vector<long double>(result.samples.size(), 0));
    EXPECT_EQ(sink.finished, 1);
    EXPECT_GE(sink.reports.size(), 90u);
}

}  // namespace
