// The exact path however its work is shared out (each vector form, one thread or two, chunks of
// one block to many) against the plain loop: every step of the position in extended precision,
// every frame by the extended evaluation, a one-block reader deciding the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/exact/BlockReader.h"
#include "converter/exact/ExactWaveConversion.h"
#include "converter/exact/InterpolationRun.h"
#include "platform/RecordFile.h"
#include "resampling/Interpolation.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

struct PlainResult {
    Bytes output;
    std::vector<int64_t> reports;
};

// The loop as written down for one 16 KiB block in memory at a time.
PlainResult PlainConversion(const Bytes& file, int64_t dataStart, int64_t dataBytes, double q) {
    const int64_t readableEnd = dataStart + dataBytes;
    int64_t currentBlock = 0;
    const auto readByte = [&](int64_t offset) -> int16_t {
        currentBlock = offset / 16384 + 1;
        return offset < readableEnd && offset < static_cast<int64_t>(file.size()) ? file[offset]
                                                                                  : 0;
    };
    const auto sampleAt = [&](int64_t offset) {
        const int low = readByte(offset);
        return static_cast<int16_t>(low | readByte(offset + 1) << 8);
    };
    const double endPosition = static_cast<double>(dataBytes / 4);
    const auto frameAt = [&](double position) {
        if (!(position < endPosition + 2)) return Frame{0, 0};
        const auto n = static_cast<int64_t>(position);
        const double t = position - static_cast<double>(n);
        const int64_t at = dataStart + 4 * n;
        const int16_t l0 = sampleAt(at), r0 = sampleAt(at + 2);
        const int16_t l1 = sampleAt(at + 4), r1 = sampleAt(at + 6);
        return Frame{InterpolateExtended(t, l0, l1), InterpolateExtended(t, r0, r1)};
    };
    const auto outputBytes =
        static_cast<int64_t>(static_cast<Extended>(dataBytes) / (static_cast<Extended>(q) + 1));
    const int64_t kept = outputBytes / 4;
    std::vector<Frame> frames(kept);
    PlainResult result;
    const Frame first = frameAt(0);
    if (kept > 0) frames[0] = first;
    double position = 0;
    int64_t k = 0, lastReportedBlock = 0;
    do {
        position = static_cast<double>((static_cast<Extended>(position) + q) + 1);
        ++k;
        if (lastReportedBlock != currentBlock) {
            result.reports.push_back(std::llrint(static_cast<Extended>(position) /
                                                 (static_cast<Extended>(dataBytes) / 4) * 100));
            lastReportedBlock = currentBlock;
        }
        const Frame frame = frameAt(position);
        if (k < kept) frames[k] = frame;
    } while (endPosition > position || k + 1 < kept);
    result.output = CanonicalWave(frames);
    return result;
}

struct Speed {
    std::string name;
    ExactWaveSpeed speed;
};

// Every form this processor has, each on one thread in large chunks and on two threads in
// chunks of one and of three blocks.
std::vector<Speed> Speeds() {
    std::vector<std::pair<std::string, InterpolationRun>> forms{{"SSE2", InterpolateRunSse2}};
    if (ProcessorHasAvx2()) forms.emplace_back("AVX2", InterpolateRunAvx2);
    if (ProcessorHasAvx512()) forms.emplace_back("AVX-512", InterpolateRunAvx512);
    std::vector<Speed> speeds;
    for (const auto& [name, run] : forms) {
        for (const auto& [threads, chunkBlocks] : {std::pair{1, 64}, {2, 1}, {2, 3}}) {
            Speed speed{name + ", " + std::to_string(threads) + " thread(s), chunks of " +
                            std::to_string(chunkBlocks),
                        ExactWaveSpeed()};
            speed.speed.run = run;
            speed.speed.threads = threads;
            speed.speed.chunkBlocks = chunkBlocks;
            speeds.push_back(speed);
        }
    }
    return speeds;
}

class ExactWaveSpeedTest : public testing::Test {
protected:
    // Converts the file at sourcePath with the given speed; returns the output.
    Bytes Convert(double q, const ExactWaveSpeed& speed, RecordingSink& sink) {
        RecordFile source = RecordFile::OpenForReading(sourcePath);
        BlockReader in(source);
        const ExactWaveCheck check = PlanExactWave(in, source.Size(), q);
        EXPECT_TRUE(check.plan.has_value());
        if (!check.plan) return {};
        ConvertExactWave(source, *check.plan, targetPath, q, sink, speed);
        return ReadBytes(targetPath);
    }

    TemporaryFolder folder;
    const std::string sourcePath = folder / "in.wav";
    const std::string targetPath = folder / "out.wav";
};

TEST_F(ExactWaveSpeedTest, EveryShareOfTheWorkWritesThePlainLoopsBytesAndReports) {
    // Random samples, and neighbours an odd step apart (where halves are ties), with the data at
    // an offset of 2 mod 4 after an odd chunk, so that pairs straddle the blocks.
    std::vector<Frame> ties(60000);
    for (std::size_t i = 0; i < ties.size(); ++i) {
        const auto base = static_cast<int16_t>((i * 7919) % 60000 - 30000);
        ties[i] = i % 2 == 0
                      ? Frame{base, static_cast<int16_t>(-base)}
                      : Frame{static_cast<int16_t>(base + 1), static_cast<int16_t>(-base - 1)};
    }
    const struct {
        const char* name;
        Bytes file;
    } sources[] = {
        {"random", CanonicalWave(TestFrames(60000))},
        {"near-ties after an odd chunk",
         Riff({Chunk("fmt ", FormatBody(1, 2, 16)), Chunk("LIST", Bytes(25, 'x')),
               Chunk("data", FrameBytes(ties))})},
    };
    const double ratios[] = {
        1.25,          0.8,    0.5,    2.0, 3.0,     0.37, 1.0, 128.571 / 120.003,
        0.5 + 0x1p-41, 1.9999, 2.0001, 7.3, 0.999999};
    const std::vector<Speed> speeds = Speeds();
    for (const auto& source : sources) {
        WriteBytes(sourcePath, source.file);
        const int64_t dataBytes = 4 * 60000;  // the data chunk comes last
        const int64_t dataStart = static_cast<int64_t>(source.file.size()) - dataBytes;
        for (const double ratio : ratios) {
            const double q = static_cast<double>(static_cast<Extended>(ratio) - 1);
            const PlainResult plain = PlainConversion(source.file, dataStart, dataBytes, q);
            for (const Speed& speed : speeds) {
                RecordingSink sink;
                const Bytes output = Convert(q, speed.speed, sink);
                const std::string what = std::string(source.name) + ", ratio " +
                                         std::to_string(ratio) + ", " + speed.name;
                ASSERT_EQ(output.size(), plain.output.size()) << what;
                EXPECT_TRUE(output == plain.output) << what;
                EXPECT_EQ(sink.reports, plain.reports) << what;
                EXPECT_EQ(sink.finished, 0) << what;  // the caller's
            }
        }
    }
}

TEST_F(ExactWaveSpeedTest, AStopOrAFaultOnEitherThreadKeepsTheOldTarget) {
    WriteBytes(sourcePath, CanonicalWave(TestFrames(200000)));
    const Bytes oldTarget(777, 0x3C);
    ExactWaveSpeed speed;
    speed.threads = 2;
    speed.chunkBlocks = 1;
    const auto expectOldTargetAlone = [&](const std::string& what) {
        EXPECT_EQ(ReadBytes(targetPath), oldTarget) << what;
        EXPECT_EQ(folder.Names().size(), 2u) << what;
    };
    // A stop asked for at a report, while the helper is busy with a later chunk.
    WriteBytes(targetPath, oldTarget);
    RecordingSink stopping;
    stopping.onReport = [&] {
        if (stopping.reports.size() == 20) throw std::runtime_error("stopped");
    };
    EXPECT_EQ(ErrorMessage([&] { Convert(0.25, speed, stopping); }), "stopped");
    EXPECT_EQ(stopping.reports.size(), 20u);
    expectOldTargetAlone("stop");
    // A write that fails in whichever chunk reaches the limit first.
    for (const rlim_t limit : {rlim_t{16384}, rlim_t{300000}}) {
        RecordingSink sink;
        FileSizeLimit tight(limit);
        EXPECT_EQ(ErrorMessage([&] { Convert(-0.2, speed, sink); }), "Zu wenig Speicherplatz");
        expectOldTargetAlone("limit " + std::to_string(limit));
    }
}

}  // namespace
