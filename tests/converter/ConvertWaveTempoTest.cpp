/*
 * Builds 16-bit stereo WAV files in memory, converts them from one tempo to another on disk and
 * checks what was written. Most tests go through the fixture's Convert, which checks the output
 * file as a whole and returns its bytes; FramesOf then turns these into samples for comparison.
 * Expected samples are worked out in integers by QuarterRounded, so they share no floating-point
 * step with the converter. A test that calls Convert again first gives the shared sink a fresh
 * value. The last tests look at sox's verdict, file modes and how the source is opened.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "converter/ConvertWaveTempo.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SndfileReader.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

// Little-endian, as RIFF stores its sizes. The top byte is widened to unsigned first, because
// shifting it by 24 as an int could reach the sign bit.
uint32_t U32At(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// Expects the 44-byte header directly followed by the samples, and at least 44 bytes, since the
// unsigned subtraction would wrap. An incomplete last frame is dropped by the division.
std::vector<Frame> FramesOf(const Bytes& wave) {
    std::vector<Frame> frames((wave.size() - 44) / 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].left = static_cast<int16_t>(wave[44 + 4 * i] | wave[45 + 4 * i] << 8);
        frames[i].right = static_cast<int16_t>(wave[46 + 4 * i] | wave[47 + 4 * i] << 8);
    }
    return frames;
}

// Round half to even of numerator / 4, in integers.
int16_t QuarterRounded(int64_t numerator) {
    // Division truncates toward zero, so negative values are rounded away from zero by hand to get
    // the floor: -10 gives -(13 / 4) = -3.
    int64_t whole = numerator >= 0 ? numerator / 4 : -((-numerator + 3) / 4);  // floor
    const int64_t rest = numerator - whole * 4;                                // 0 to 3
    // Above one half goes up, exactly one half only from an odd value. For -10, whole is -3 and
    // rest 2, so -2.5 becomes -2; for 6, 1.5 becomes 2.
    if (rest > 2 || (rest == 2 && whole % 2 != 0)) ++whole;
    return static_cast<int16_t>(whole);
}

class ConvertTest : public testing::Test {
protected:
    // Converts `source` and checks what every conversion must keep: the source untouched, the
    // output well-formed for libsndfile with S / 4 frames, nothing else left in the folder.
    Bytes Convert(const Bytes& source, double sourceTempo, double targetTempo) {
        WriteBytes(sourcePath, source);
        ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, sink);
        EXPECT_EQ(ReadBytes(sourcePath), source);
        EXPECT_EQ(sink.finished, 1);
        const Bytes output = ReadBytes(targetPath);
        // Offset 40 holds the data size. Together with the RIFF size at offset 4, which leaves out
        // its own 8 bytes (44 - 8 = 36), this ties both header fields to the real file length.
        EXPECT_EQ(output.size(), 44 + U32At(output, 40));
        EXPECT_EQ(U32At(output, 4), U32At(output, 40) + 36);
        EXPECT_EQ(U32At(output, 40) % 4, 0u);
        const SndfileResult read = ReadWithSndfile(targetPath);
        EXPECT_TRUE(read.opened) << read.log;
        EXPECT_FALSE(LogHasComplaint(read.log)) << read.log;
        EXPECT_EQ(read.info.frames, static_cast<sf_count_t>(U32At(output, 40) / 4));
        EXPECT_EQ(read.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(read.frames, FramesOf(output));
        auto names = folder.Names();
        // Directory order is not fixed, so the names are sorted before they are compared. A
        // leftover temporary file would show up here as a third name.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"in.wav", "out.wav"}));
        return output;
    }

    TemporaryFolder folder;
    const std::string sourcePath = folder / "in.wav";
    const std::string targetPath = folder / "out.wav";
    // Convert expects exactly one finish, so a sink that has already seen a conversion must be
    // replaced before the next one.
    RecordingSink sink;
};

TEST_F(ConvertTest, EqualTempiCopyTheSamples) {
    const auto input = TestFrames(5000);
    const Bytes source = CanonicalWave(input);
    const Bytes output = Convert(source, 120, 120);
    EXPECT_EQ(output, source);  // header and every frame, frame 0 included
}

TEST_F(ConvertTest, DoubleSpeedTakesEverySecondFrame) {
    // The odd count makes half the data size end inside a frame. Output frame 2,499 takes input
    // 4,998, and input 5,000 has no counterpart in the output.
    const auto input = TestFrames(5001);
    const auto output = FramesOf(Convert(CanonicalWave(input), 100, 200));
    ASSERT_EQ(output.size(), 2500u);  // cut(20,004 / 2) = 10,002, in whole frames 10,000
    for (std::size_t k = 0; k < output.size(); ++k) ASSERT_EQ(output[k], input[2 * k]) << k;
}

TEST_F(ConvertTest, HalfSpeedInsertsMeansRoundedHalfToEven) {
    auto input = TestFrames(3000);
    // The mean after input j lands at output 2j + 1, so the pairs at 10 and 20 are looked up at 21
    // and 41.
    input[10] = {1, -3};
    input[11] = {2, -2};  // means 1.5 and -2.5: to even, 2 and -2
    input[20] = {32767, -32768};
    input[21] = {32766, -32767};  // 32766.5 -> 32766, -32767.5 -> -32768
    const auto output = FramesOf(Convert(CanonicalWave(input), 120, 60));
    ASSERT_EQ(output.size(), 6000u);
    EXPECT_EQ(output[21], (Frame{2, -2}));
    EXPECT_EQ(output[41], (Frame{32766, -32768}));
    for (std::size_t j = 0; j < 3000; ++j) {
        ASSERT_EQ(output[2 * j], input[j]) << j;
        const Frame next = j + 1 < input.size() ? input[j + 1] : Frame{0, 0};  // zero past the end
        // A mean is a sum over 2; doubling the sum turns it into the quarters that QuarterRounded
        // takes.
        const Frame mean{QuarterRounded(2 * (input[j].left + next.left)),
                         QuarterRounded(2 * (input[j].right + next.right))};
        ASSERT_EQ(output[2 * j + 1], mean) << j;
    }
}

TEST_F(ConvertTest, QuarterStepRatiosInterpolateExactly) {
    // 1.25 and 0.75 add up exactly in binary, so t is a multiple of 1/4 and the exact result
    // can be formed in integers, independently of any floating-point format.
    const auto input = TestFrames(4000);
    // The third value is the tempo ratio times four: 150 / 120 = 5 / 4 and 120 / 160 = 3 / 4.
    for (const auto& [sourceTempo, targetTempo, quarters] :
         {std::tuple{120.0, 150.0, 5}, std::tuple{160.0, 120.0, 3}}) {
        sink = RecordingSink();
        const auto output = FramesOf(Convert(CanonicalWave(input), sourceTempo, targetTempo));
        // 16,000 data bytes give 12,800 at 5 quarters, or 3,200 frames, and 21,333 at 3 quarters,
        // cut to 5,333 frames.
        ASSERT_EQ(output.size(), static_cast<std::size_t>(16000 * 4 / quarters / 4));
        for (std::size_t k = 0; k < output.size(); ++k) {
            // At 5 quarters, output frame 3 sits at position 15, so n = 3 and t = 3: one part of
            // input 3 and three parts of input 4.
            const int64_t position = static_cast<int64_t>(k) * quarters;  // in quarters
            const std::size_t n = static_cast<std::size_t>(position / 4);
            const int64_t t = position % 4;
            const Frame next = n + 1 < input.size() ? input[n + 1] : Frame{0, 0};
            const Frame expected{QuarterRounded((4 - t) * input[n].left + t * next.left),
                                 QuarterRounded((4 - t) * input[n].right + t * next.right)};
            ASSERT_EQ(output[k], expected) << "ratio quarters " << quarters << ", frame " << k;
        }
    }
}

TEST_F(ConvertTest, ReportsProgressPerSourceBlockThenFinishes) {
    // 40,000 data bytes at 1.25: the reader moves to block 1 at output frame 3,269
    // (position 4,086.25) and to block 2 at 6,545 (position 8,181.25).
    const Bytes output = Convert(CanonicalWave(TestFrames(10000)), 120, 150);
    // The reports fit percentages of the source: 4,086.25 of 10,000 frames is 40.9, and 8,181.25
    // is 81.8. The expected list depends on the reader's block size.
    EXPECT_EQ(sink.reports, (std::vector<int64_t>{0, 41, 82}));
    EXPECT_EQ(U32At(output, 40), 32000u);
    EXPECT_EQ(output.size(), 32044u);
}

// The source has 8,000 data bytes. From 3 to 7 the exact size is 3,428.57, cut to 3,428, which is
// already 857 whole frames.
TEST_F(ConvertTest, OutputSizesOfRatiosThatDoNotAddUpExactly) {
    const struct {
        double from, to;
        uint32_t bytes;
    } cases[] = {
        {120, 40, 23996},  // cut(8,000 x 3) less a rounding error: 23,999, whole frames 23,996
        {100, 10, 80000},
        {120, 150, 6400},
        {3, 7, 3428}};
    for (const auto& c : cases) {
        sink = RecordingSink();
        const Bytes output = Convert(CanonicalWave(TestFrames(2000)), c.from, c.to);
        EXPECT_EQ(U32At(output, 40), c.bytes) << c.from << " -> " << c.to;
    }
}

TEST_F(ConvertTest, KeepsTheSourcesFormatFields) {
    Bytes source = Riff(
        {Chunk("fmt ", FormatBody(1, 2, 16, 48000)), Chunk("data", FrameBytes(TestFrames(100)))});
    const Bytes output = Convert(source, 100, 100);
    EXPECT_EQ(U32At(output, 24), 48000u);
    // Bytes per second must follow the sample rate: 48,000 frames of 4 bytes.
    EXPECT_EQ(U32At(output, 28), 192000u);
    EXPECT_EQ(ReadWithSndfile(targetPath).info.samplerate, 48000);
}

// Whole files are compared, so extra chunks must neither shift the samples nor turn up in the
// output.
TEST_F(ConvertTest, OtherLayoutsConvertLikeTheirCanonicalTwin) {
    const auto input = TestFrames(3001);
    const Bytes data = FrameBytes(input);
    const Bytes twin = Convert(CanonicalWave(input), 120, 100);
    // RIFF pads odd chunks to an even length. A reader that skipped only these three bytes would
    // look for the next chunk one byte too early.
    const Bytes odd = {1, 2, 3};
    const std::vector<std::pair<const char*, Bytes>> layouts = {
        {"LIST before data", Riff({Chunk("fmt ", FormatBody(1, 2, 16)),
                                   Chunk("LIST", Bytes(26, 'x')), Chunk("data", data)})},
        {"odd-sized chunk with its pad byte",
         Riff({Chunk("junk", odd), Chunk("fmt ", FormatBody(1, 2, 16)), Chunk("data", data)})},
        {"extensible PCM", Riff({Chunk("fmt ", ExtensibleFormatBody(1)), Chunk("data", data)})},
        {"a chunk after the data", Riff({Chunk("fmt ", FormatBody(1, 2, 16)), Chunk("data", data),
                                         Chunk("LIST", Bytes(40, 0x7F))})},
        {"long fmt chunk",
         [&] {
             Bytes fmt = FormatBody(1, 2, 16);
             fmt.insert(fmt.end(), {0, 0});
             return Riff({Chunk("fmt ", fmt), Chunk("data", data)});
         }()},
    };
    for (const auto& [name, source] : layouts) {
        sink = RecordingSink();
        EXPECT_EQ(Convert(source, 120, 100), twin) << name;
    }
}

TEST_F(ConvertTest, DataSizeBeyondTheFileCountsWhatIsThere) {
    const auto input = TestFrames(2000);
    const Bytes twin = Convert(CanonicalWave(input), 100, 80);
    // The data really has 8,000 bytes; 8,004 claims just one frame too many, the smallest
    // whole-frame excess.
    for (uint32_t claimed : {0xFFFFFFFFu, 8004u, 100000u}) {
        Bytes source = CanonicalWave(input);
        Put32At(source, 40, claimed);
        sink = RecordingSink();
        EXPECT_EQ(Convert(source, 100, 80), twin) << claimed;
    }
    // Cut off inside a frame: the half frame is not taken as a sample.
    Bytes cut = CanonicalWave(input);
    // 7,998 data bytes remain, which hold 1,999 whole frames or 7,996 bytes.
    cut.resize(cut.size() - 2);
    sink = RecordingSink();
    const Bytes output = Convert(cut, 100, 100);
    EXPECT_EQ(U32At(output, 40), 7996u);
}

TEST_F(ConvertTest, BytesAfterTheDataReadAsZero) {
    const auto input = TestFrames(1000);
    const Bytes source = Riff({Chunk("fmt ", FormatBody(1, 2, 16)),
                               Chunk("data", FrameBytes(input)), Chunk("LIST", Bytes(64, 0x55))});
    const auto output = FramesOf(Convert(source, 100, 50));
    ASSERT_EQ(output.size(), 2000u);
    // Output frame 1,999 lies at position 999.5, halfway between the last input frame and what
    // follows. The neighbour must count as zero, not as the first bytes of the LIST chunk, so half
    // the last frame is expected.
    EXPECT_EQ(output[1999],
              (Frame{QuarterRounded(2 * input[999].left), QuarterRounded(2 * input[999].right)}));
}

TEST_F(ConvertTest, SoxReadsTheOutputWithoutAWarning) {
    Convert(Riff({Chunk("fmt ", FormatBody(1, 2, 16)), Chunk("LIST", Bytes(3, 'x')),
                  Chunk("data", FrameBytes(TestFrames(7777)))}),
            120, 97);
    // sox writes its messages and the stat figures to standard error, while popen passes on only
    // standard output, hence the redirection.
    const std::string command = "sox -V2 '" + targetPath + "' -n stat 2>&1";
    FILE* sox = popen(command.c_str(), "r");
    ASSERT_NE(sox, nullptr);
    std::string said;
    char line[512];
    while (fgets(line, sizeof line, sox)) said += line;
    ASSERT_EQ(pclose(sox), 0) << said;
    EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
    EXPECT_EQ(said.find("FAIL"), std::string::npos) << said;
    // Shows that sox really read samples, so that the missing warnings mean something.
    EXPECT_NE(said.find("Samples read"), std::string::npos) << said;
}

// A private file stays private; a new one gets what the umask leaves.
TEST_F(ConvertTest, ReplacesAnExistingTargetKeepingItsMode) {
    // Far longer than the new output of 44 + 400 bytes, so any old bytes left behind would show in
    // the size.
    WriteBytes(targetPath, Bytes(100000, 0xEE));
    chmod(targetPath.c_str(), 0600);
    // With this mask a new file gets 0666 less 027, which is 0640 and so differs from the 0600 of
    // the existing target. The mask belongs to the whole process and is put back after both
    // conversions.
    const mode_t oldMask = umask(027);
    const Bytes output = Convert(CanonicalWave(TestFrames(100)), 100, 100);
    RecordingSink another;
    ConvertWaveTempo(sourcePath, folder / "new.wav", 100, 100, another);
    umask(oldMask);
    EXPECT_EQ(output.size(), 444u);
    struct stat info {};
    ASSERT_EQ(stat(targetPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder / "new.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ConvertTest, OpensTheSourceForReadingOnly) {
    // Root may write a file without write permission, so look at how the file is really open.
    std::vector<int> sourceAccessModes;
    // Runs during the conversion, when the source is still open, and finds its descriptors through
    // the links in /proc/self/fd.
    sink.onReport = [&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            // A link that cannot be read gives an empty path instead of an exception, and so is
            // skipped like any other file.
            if (std::filesystem::read_symlink(entry.path(), error) != sourcePath) continue;
            const int fd = std::stoi(entry.path().filename().string());
            sourceAccessModes.push_back(fcntl(fd, F_GETFL) & O_ACCMODE);
        }
    };
    const Bytes source = CanonicalWave(TestFrames(10000));
    // Converts without the fixture's Convert, because the mode has to change between writing the
    // source and converting it.
    WriteBytes(sourcePath, source);
    chmod(sourcePath.c_str(), 0444);
    ConvertWaveTempo(sourcePath, targetPath, 100, 90, sink);
    // Without a recorded mode the loop below would pass having checked nothing.
    ASSERT_FALSE(sourceAccessModes.empty());
    for (int mode : sourceAccessModes) EXPECT_EQ(mode, O_RDONLY);
    EXPECT_EQ(ReadBytes(sourcePath), source);
    EXPECT_EQ(sink.finished, 1);
}

}  // namespace
