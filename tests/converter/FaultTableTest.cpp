// Every target format on every path, with and without tags, failing at each point of its writing:
// the first, a middle and the last write, the flush before the rename, the temporary's close and
// the rename itself, with each of the errors a full or failing disk gives. Each fails with the
// cause, naming the target (TargetError), keeps the old target byte for byte and leaves no
// temporary. And the room a target needs, refused before anything is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "converter/ConvertWaveTempo.h"
#include "platform/Exceptions.h"
#include "tests/converter/InjectedFaults.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TaggedSongs.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

class InjectedFaultTable : public testing::Test {
protected:
    InjectedFaultTable() {
        WriteTone(folder / "in.wav", 0.3);  // 48 kHz 16-bit stereo: every path, Opus too
        WriteTags(folder / "in.wav", FullTags());
        source = ReadBytes(folder / "in.wav");
    }
    ~InjectedFaultTable() override { ClearInjectedFaults(); }

    // The message of the TargetError that a conversion into out`ext` raised, "(done)" or the
    // text of another error; an old target is written first where `existing` replaces it.
    std::string Convert(const std::string& ext, Pitch pitch, Tags tags,
                        ExistingTarget existing = ExistingTarget::kReplaced) {
        if (existing == ExistingTarget::kReplaced) WriteBytes(folder / ("out" + ext), oldTarget);
        RecordingSink sink;
        try {
            ConvertWaveTempo(folder / "in.wav", folder / ("out" + ext), 120, 126, sink, pitch, tags,
                             existing);
        } catch (const TargetError& error) {
            EXPECT_EQ(sink.finished, 0);
            return error.what();
        } catch (const std::exception& error) {
            return std::string("not the target's: ") + error.what();
        }
        EXPECT_EQ(sink.finished, 1);
        return "(done)";
    }

    TemporaryFolder folder;
    Bytes source;
    const Bytes oldTarget = Bytes(500, 0x3C);
};

std::string MessageOf(int error) {
    return error == EIO ? "Der Datenträger meldet einen Lese- oder Schreibfehler"
                        : "Zu wenig Speicherplatz";
}

TEST_F(InjectedFaultTable, EveryFormatPathAndPointFailsWithItsCauseAndLosesNothing) {
    const int kErrors[] = {ENOSPC, EIO, EDQUOT};
    int turn = 0;
    for (const std::string ext : {".wav", ".aif", ".flac", ".ogg", ".opus", ".mp3"}) {
        for (const Pitch pitch : {Pitch::kFollowsTempo, Pitch::kKept}) {
            for (const Tags tags : {Tags::kCarried, Tags::kLeftOut}) {
                SCOPED_TRACE(ext + (pitch == Pitch::kKept ? ", pitch kept" : "") +
                             (tags == Tags::kCarried ? ", tagged" : ", no tags"));
                ClearInjectedFaults();
                ASSERT_EQ(Convert(ext, pitch, tags), "(done)");
                const int writesMade = callsOf[static_cast<int>(FaultyCall::kWrite)];
                ASSERT_GT(writesMade, 0);
                ASSERT_EQ(callsOf[static_cast<int>(FaultyCall::kFlush)], 2);  // file, folder
                const CountedFault points[] = {
                    {FaultyCall::kWrite, 1},          {FaultyCall::kWrite, (writesMade + 1) / 2},
                    {FaultyCall::kWrite, writesMade}, {FaultyCall::kFlush, 1},
                    {FaultyCall::kCloseTemporary, 1}, {FaultyCall::kRename, 1}};
                for (CountedFault point : points) {
                    point.error = kErrors[turn++ % 3];
                    SCOPED_TRACE("call " + std::to_string(static_cast<int>(point.call)) + ", the " +
                                 std::to_string(point.nth) + ". of " + std::to_string(writesMade) +
                                 " writes, error " + std::to_string(point.error));
                    ClearInjectedFaults();
                    countedFault = point;
                    EXPECT_EQ(Convert(ext, pitch, tags), MessageOf(point.error));
                    EXPECT_EQ(ReadBytes(folder / ("out" + ext)), oldTarget);
                    EXPECT_EQ(ReadBytes(folder / "in.wav"), source);
                    EXPECT_EQ(folder.Names().size(), 2u);
                    std::filesystem::remove(folder / ("out" + ext));
                }
            }
        }
    }
}

// Without -f the commit takes a name nobody holds; when that fails, no file is left at all.
TEST_F(InjectedFaultTable, ANewTargetWhoseCommitFailsLeavesNothing) {
    for (const std::string ext : {".wav", ".flac"}) {
        for (const int error : {EIO, ENOSPC}) {
            SCOPED_TRACE(ext + " " + std::to_string(error));
            ClearInjectedFaults();
            countedFault = {FaultyCall::kRename, 1, error};
            EXPECT_EQ(Convert(ext, Pitch::kFollowsTempo, Tags::kCarried, ExistingTarget::kKept),
                      MessageOf(error));
            EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
        }
    }
}

// The room is known before the first write: exact for WAV and AIFF, a floor for the others.
TEST_F(InjectedFaultTable, ATargetLargerThanTheRoomIsRefusedBeforeAnyWrite) {
    // 0.3 s of 48 kHz stereo at 120 -> 126: 13,714 frames of 4 bytes after a 44-byte header.
    const struct {
        const char* ext;
        double to;
        long long room;
        const char* message;
    } cases[] = {
        {".wav", 126, 54899, "Zu wenig Speicherplatz: 55 kB nötig, 54 kB frei"},
        {".aif", 126, 1000, "Zu wenig Speicherplatz: 55 kB nötig, 1,0 kB frei"},
        {".wav", 0.001, 5'000'000'000, "Zu wenig Speicherplatz: 7,0 GB nötig, 5,0 GB frei"},
        {".mp3", 0.0001, 2'000'000, "Zu wenig Speicherplatz: 360 MB nötig, 2,0 MB frei"},
        {".flac", 0.0001, 0, "Zu wenig Speicherplatz: 360 MB nötig, 0 B frei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " at " + std::to_string(c.to));
        ClearInjectedFaults();
        reportedRoom = c.room;
        WriteBytes(folder / (std::string("out") + c.ext), oldTarget);
        RecordingSink sink;
        std::string message = "(done)";
        try {
            ConvertWaveTempo(folder / "in.wav", folder / (std::string("out") + c.ext), 120, c.to,
                             sink);
        } catch (const TargetError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(callsOf[static_cast<int>(FaultyCall::kWrite)], 0);
        EXPECT_EQ(ReadBytes(folder / (std::string("out") + c.ext)), oldTarget);
        EXPECT_EQ(folder.Names().size(), 2u);
        std::filesystem::remove(folder / (std::string("out") + c.ext));
    }
    // Room enough, to the byte.
    ClearInjectedFaults();
    reportedRoom = 44 + 13714 * 4;
    EXPECT_EQ(Convert(".wav", Pitch::kFollowsTempo, Tags::kLeftOut), "(done)");
}

}  // namespace
