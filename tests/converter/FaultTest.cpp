// Faults of the system beneath the converter: writes that fail part-way, sources that cannot be
// read. The old target survives each, and no temporary is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "converter/ConvertWaveTempo.h"
#include "tests/converter/InjectedFaults.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

TEST(ConverterFaults, AWriteThatFailsPartWayKeepsTheOldTarget) {
    TemporaryFolder folder;
    const Bytes source = CanonicalWave(TestFrames(20000));
    const Bytes oldTarget(1000, 0xAB);
    WriteBytes(folder / "in.wav", source);
    WriteBytes(folder / "out.wav", oldTarget);
    RecordingSink sink;
    std::string message;
    for (rlim_t limit : {rlim_t{20000}, rlim_t{16384}, rlim_t{100}}) {
        FileSizeLimit tight(limit);
        message = ErrorMessage(
            [&] { ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 100, 90, sink); });
        EXPECT_EQ(message, "Zu wenig Speicherplatz") << limit;
    }
    EXPECT_EQ(ReadBytes(folder / "out.wav"), oldTarget);
    EXPECT_EQ(ReadBytes(folder / "in.wav"), source);
    EXPECT_EQ(folder.Names().size(), 2u);
    EXPECT_EQ(sink.finished, 0);
}

TEST(ConverterFaults, AnOutputBeyondTwoGibibytesRunsUntilTheSpaceEnds) {
    // Too large for the exact path's 32-bit sizes, so the general path writes it, as far as the
    // space goes.
    TemporaryFolder folder;
    const Bytes source = CanonicalWave(TestFrames(100));
    const Bytes oldTarget(1000, 0xAB);
    WriteBytes(folder / "in.wav", source);
    WriteBytes(folder / "out.wav", oldTarget);
    RecordingSink sink;
    {
        FileSizeLimit tight(1 << 20);
        EXPECT_EQ(ErrorMessage([&] {
                      ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 1e8, 1, sink);
                  }),
                  "Zu wenig Speicherplatz");
    }
    EXPECT_EQ(ReadBytes(folder / "out.wav"), oldTarget);
    EXPECT_EQ(ReadBytes(folder / "in.wav"), source);
    EXPECT_EQ(folder.Names().size(), 2u);
    EXPECT_EQ(sink.finished, 0);
}

TEST(ConverterFaults, ATargetFolderThatCannotBeWrittenIsRefused) {
    TemporaryFolder folder;
    const Bytes source = CanonicalWave(TestFrames(100));
    WriteBytes(folder / "in.wav", source);
    // Root may write into any folder by its permissions; sysfs takes no new files from anyone.
    std::string target = "/sys/tempolot-out.wav";
    if (geteuid() != 0) {
        std::filesystem::create_directory(folder / "locked");
        std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
        target = folder / "locked/out.wav";
    }
    RecordingSink sink;
    EXPECT_EQ(ErrorMessage([&] { ConvertWaveTempo(folder / "in.wav", target, 100, 90, sink); }),
              "In den Zielordner darf nicht geschrieben werden");
    EXPECT_EQ(ReadBytes(folder / "in.wav"), source);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace

namespace {

class InjectedFaultTest : public testing::Test {
protected:
    ~InjectedFaultTest() override { ClearInjectedFaults(); }

    // The message of a conversion into an existing target; checks that the old target and the
    // source survived and that no temporary is left.
    std::string FailedConversion() {
        WriteBytes(folder / "in.wav", source);
        WriteBytes(folder / "out.wav", oldTarget);
        RecordingSink sink;
        const std::string message = ErrorMessage(
            [&] { ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 100, 90, sink); });
        EXPECT_EQ(ReadBytes(folder / "out.wav"), oldTarget);
        EXPECT_EQ(ReadBytes(folder / "in.wav"), source);
        EXPECT_EQ(folder.Names().size(), 2u);
        EXPECT_EQ(sink.finished, 0);
        return message;
    }

    TemporaryFolder folder;
    const Bytes source = CanonicalWave(TestFrames(20000));
    const Bytes oldTarget = Bytes(300, 0x5A);
};

TEST_F(InjectedFaultTest, ReadErrorsAreReported) {
    readFault = {EIO, 16384};
    EXPECT_EQ(FailedConversion(), "Der Datenträger meldet einen Lese- oder Schreibfehler");
    readFault = {EIO, 0};
    EXPECT_EQ(FailedConversion(), "Der Datenträger meldet einen Lese- oder Schreibfehler");
}

TEST_F(InjectedFaultTest, WriteErrorsAreReported) {
    const struct {
        int error;
        off_t from;
        const char* message;
    } cases[] = {{ENOSPC, 16384, "Zu wenig Speicherplatz"},
                 {ENOSPC, 0, "Zu wenig Speicherplatz"},
                 {EDQUOT, 32768, "Zu wenig Speicherplatz"},
                 {EIO, 16384, "Der Datenträger meldet einen Lese- oder Schreibfehler"},
                 {EACCES, 0, "Dateizugriff verweigert"}};
    for (const auto& c : cases) {
        writeFault = {c.error, c.from};
        EXPECT_EQ(FailedConversion(), c.message) << c.error << " from " << c.from;
    }
}

TEST(FileLayer, TouchesTheFilesOnlyInWholeBlocks) {
    TemporaryFolder folder;
    const Bytes source = CanonicalWave(TestFrames(100000));  // 400,044 bytes: 25 blocks
    WriteBytes(folder / "in.wav", source);
    // The reader holds one block: a pair of frames that straddles a boundary loads the later
    // block, and each further pass over that pair (at ratios below 1) the earlier one and the
    // later one again. One more read finds the end of the file.
    const struct {
        double from, to;
        std::size_t mostReads;
    } cases[] = {{100, 300, 25 + 24 + 1}, {100, 80, 25 + 3 * 24 + 1}};
    for (const auto& [from, to, mostReads] : cases) {
        // The tags step reads the chunk list on its own, a few small reads after the audio.
        reads.clear();
        writes.clear();
        RecordingSink tagged;
        ConvertWaveTempo(folder / "in.wav", folder / "out.wav", from, to, tagged);
        auto taggedReads = reads;
        auto taggedWrites = writes;

        reads.clear();
        writes.clear();
        RecordingSink sink;
        ConvertWaveTempo(folder / "in.wav", folder / "out.wav", from, to, sink,
                         Pitch::kFollowsTempo, Tags::kLeftOut);
        auto plainReads = reads;
        auto plainWrites = writes;
        for (auto* list : {&taggedReads, &taggedWrites, &plainReads, &plainWrites})
            std::sort(list->begin(), list->end());  // two threads share the work
        EXPECT_EQ(taggedWrites, plainWrites);
        EXPECT_TRUE(std::includes(taggedReads.begin(), taggedReads.end(), plainReads.begin(),
                                  plainReads.end()));
        EXPECT_LE(taggedReads.size(), plainReads.size() + 8);
        std::size_t blockReads = 0;
        for (const auto& [offset, count] : reads) {
            // A read cut short at the end of the file is followed by one for the rest.
            EXPECT_EQ(offset % 16384 + count, 16384u);
            blockReads += offset % 16384 == 0;
        }
        for (const auto& [offset, count] : writes) {
            EXPECT_EQ(offset % 16384, 0);
            EXPECT_EQ(count, 16384u);
        }
        EXPECT_GE(blockReads, 25u);
        EXPECT_LE(blockReads, mostReads) << from << " -> " << to;
        const std::size_t outputBlocks = (ReadBytes(folder / "out.wav").size() + 16383) / 16384;
        EXPECT_EQ(writes.size(), outputBlocks);
    }
}

}  // namespace

namespace {

TEST(FileLayer, ReadsEachSourceBlockOnceWherePairsStraddleBlocks) {
    // Below ratio 1 several passes read each straddling pair; the second block held spares them
    // a load. The tag step reads block 0 twice for itself (counting the chunks, then TagLib).
    // (Outputs of up to 64 blocks, one share of the work: one thread touches the files.)
    TemporaryFolder folder;
    WriteBytes(folder / "in.wav", CanonicalWave(TestFrames(100000)));  // 25 blocks
    for (const double to : {80.0, 50.0}) {
        reads.clear();
        RecordingSink sink;
        ConvertWaveTempo(folder / "in.wav", folder / "out.wav", 100, to, sink);
        std::map<off_t, int> readsOfBlock;
        for (const auto& [offset, count] : reads)
            if (offset % 16384 == 0) ++readsOfBlock[offset / 16384];
        EXPECT_EQ(readsOfBlock.size(), 25u) << to;
        for (const auto& [block, times] : readsOfBlock)
            EXPECT_EQ(times, block == 0 ? 3 : 1) << "block " << block << " at 100 -> " << to;
    }
}

}  // namespace
