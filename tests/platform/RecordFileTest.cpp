/*
 * Checks two file classes against real files in a temporary folder: one that reads and writes in
 * 128-byte records, and one that builds a new version of a target in a temporary beside it. Each
 * test makes its files, runs the class, then looks at the folder's names, bytes, modes or the
 * German message. A replacement goes through making, writing and Commit; dropped without Commit,
 * it must leave the target and the folder as they were. Live temporaries are also listed for the
 * whole process, so RemoveLiveTemporaries can delete them from outside their owners.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/LiveTemporaries.h"
#include "platform/RecordFile.h"
#include "platform/ReplacementFile.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/TemporaryFolder.h"

namespace {

TEST(RecordFile, OpenReportsTheCauseInGerman) {
    TemporaryFolder folder;
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder / "missing.wav"); }),
              "Datei nicht gefunden");
    // An empty path gets the same message as a missing file, and so does a path whose folder is
    // missing, as in a/b below.
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(""); }), "Datei nicht gefunden");
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder.path().string()); }),
              "Die Quelldatei ist ein Ordner");
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder / "a/b"); }),
              "Datei nicht gefunden");
    WriteBytes(folder / "plain", {1});
    // Here the parent exists but is a file, which must be told apart from a missing one.
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder / "plain/x"); }),
              "Ein Teil des Pfads ist kein Ordner");
}

TEST(RecordFile, RefusesWhatIsNoRegularFileWithoutWaitingForIt) {
    TemporaryFolder folder;
    // A pipe with no writer: opening it for reading would wait for one forever.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    // /dev/null opens at once, so it shows that the kind of file is checked and not merely whether
    // opening blocks. Were the pipe waited for, this test would hang instead of failing.
    for (const std::string& path : {folder / "pipe", std::string("/dev/null")})
        EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(path); }),
                  "Die Quelldatei ist keine reguläre Datei")
            << path;
}

TEST(RecordFile, ReadsWholeRecordsAndStopsAtTheEnd) {
    TemporaryFolder folder;
    // 300 bytes are two whole records and 44 bytes of a third, so the last record is short.
    std::vector<unsigned char> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    WriteBytes(folder / "f", bytes);
    RecordFile file = RecordFile::OpenForReading(folder / "f");
    EXPECT_EQ(file.Size(), 300);
    unsigned char buffer[256] = {};
    // Reading starts at 1 * 128 and asks for 256 bytes, but only 300 - 128 = 172 are left. The
    // count returned is in bytes, though the position and the length are given in records.
    EXPECT_EQ(file.ReadAt(1, buffer, 2), 172u);  // records 1 and 2: bytes 128 to 299
    EXPECT_EQ(buffer[0], 128);
    EXPECT_EQ(buffer[171], 299 % 256);
    // Record 3 would start at byte 384, past the end: that is a count of 0 and no error, while a
    // negative record throws.
    EXPECT_EQ(file.ReadAt(3, buffer, 1), 0u);
    EXPECT_THROW(file.ReadAt(-1, buffer, 1), InOutError);
    EXPECT_TRUE(file.IsFile(folder / "f"));
    // Another spelling of the same path still counts as the same file, and a path that does not
    // exist is a plain no, without an exception.
    EXPECT_TRUE(file.IsFile(folder / "./f"));
    EXPECT_FALSE(file.IsFile(folder / "g"));
}

TEST(ReplacementFile, ReplacesTheTargetOnlyWhenCommitted) {
    TemporaryFolder folder;
    const std::string target = folder / "out.wav";
    WriteBytes(target, {9, 9, 9});
    const unsigned char record[RecordFile::kRecordSize] = {7};
    {
        // Leaving this block without Commit is the case under test: the destructor has to remove
        // the temporary.
        ReplacementFile replacement(target);
        replacement.file().WriteAt(0, record, 1);
        EXPECT_EQ(folder.Names().size(), 2u);
        EXPECT_EQ(ReadBytes(target), (std::vector<unsigned char>{9, 9, 9}));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(ReadBytes(target), (std::vector<unsigned char>{9, 9, 9}));

    // The mask belongs to the whole process, so it is put back right after the block, before any
    // assertion could end the test early.
    const mode_t oldMask = umask(022);
    {
        ReplacementFile replacement(target);
        replacement.file().WriteAt(0, record, 1);
        // Cuts the 128-byte record to its first 5 bytes: the 7 and four zeros.
        replacement.file().Truncate(5);
        replacement.Commit();
    }
    umask(oldMask);
    EXPECT_EQ(ReadBytes(target), (std::vector<unsigned char>{7, 0, 0, 0, 0}));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"});
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(ReplacementFile, RefusesFoldersAndMissingFoldersAsTheTargetsFault) {
    TemporaryFolder folder;
    WriteBytes(folder / "plain", {1});
    const struct {
        std::string target;
        const char* message;
        // Whether CheckTarget alone can already tell the fault; where it is false, only the
        // constructor is asked.
        bool toldBeforeMaking = true;
    } cases[] = {{folder / "nowhere/out.wav", "Der Zielordner existiert nicht"},
                 {folder / "plain/out.wav", "Der Zielordner existiert nicht"},
                 {folder / "sub/", "Der Zielordner existiert nicht"},
                 {folder.path().string(), "Das Ziel ist ein Ordner"},
                 {folder.path().string() + "/", "Das Ziel ist ein Ordner"},
                 // Root may write anywhere by the permissions, so only the making tells it;
                 // sysfs takes no new files from anyone.
                 {"/sys/tempolot-out.wav", "In den Zielordner darf nicht geschrieben werden",
                  geteuid() != 0},
                 {"", "Datei nicht gefunden"}};
    for (const auto& c : cases) {
        if (c.toldBeforeMaking) {
            EXPECT_EQ(ErrorMessage([&] { ReplacementFile::CheckTarget(c.target); }), c.message)
                << c.target;
        }
        // The type matters here as well as the text: the fault must come as a TargetError, so that
        // it is laid to the target. Any other exception leaves the loop and fails the test.
        try {
            ReplacementFile r(c.target);
            ADD_FAILURE() << "made " << c.target;
        } catch (const TargetError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.target;
        }
    }
    EXPECT_EQ((std::vector<std::string>{"plain"}), folder.Names());
}

TEST(ReplacementFile, ItsTemporaryIsListedWhileItLives) {
    TemporaryFolder folder;
    {
        ReplacementFile stopped(folder / "a.wav");
        ReplacementFile done(folder / "b.wav");
        // A committed file is off the list, so the removal below takes a.wav's temporary and
        // leaves b.wav.
        done.Commit();
        ASSERT_EQ(folder.Names().size(), 2u);
        // What a program stopped with a call still blocking does before it ends.
        RemoveLiveTemporaries();
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"b.wav"});
    }
    // The destructor of `stopped` has now run with its temporary already gone, and must bear that
    // without harm.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"b.wav"});
    // A replacement made after the list was emptied is listed again like the first ones.
    ReplacementFile later(folder / "c.wav");
    ASSERT_EQ(folder.Names().size(), 2u);
    RemoveLiveTemporaries();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"b.wav"});
}

TEST(ReplacementFile, RefusesTargetsThatAreNoRegularFile) {
    TemporaryFolder folder;
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", folder / "null-link");
    for (const std::string& target : {fifo, std::string("/dev/null"), folder / "null-link"}) {
        EXPECT_EQ(ErrorMessage([&] { ReplacementFile r(target); }),
                  "Das Ziel ist keine reguläre Datei")
            << target;
    }
    // Only the pipe and the link: a refused target leaves no temporary.
    EXPECT_EQ(folder.Names().size(), 2u);
}

// The copy goes to the file a link names, beside it; the link stays a link.
TEST(ReplacementFile, WritesThroughSymbolicLinks) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "real");
    WriteBytes(folder / "real/song.wav", {1, 2, 3});
    // A relative link counts from the folder it lies in; the second link is absolute and leads to
    // the first, so both kinds are followed in one chain.
    std::filesystem::create_symlink("real/song.wav", folder / "first");
    std::filesystem::create_symlink(folder / "first", folder / "second");
    const unsigned char record[RecordFile::kRecordSize] = {7};
    ReplacementFile replacement(folder / "second");
    replacement.file().WriteAt(0, record, 1);
    // The temporary lies beside the file replaced, not beside the links.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "real"), {}), 2);
    EXPECT_EQ(folder.Names().size(), 3u);
    replacement.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "first"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "second"));
    EXPECT_EQ(ReadBytes(folder / "real/song.wav").size(), RecordFile::kRecordSize);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "real"), {}), 1);
}

// The temporary's name fits beside any name the file system takes.
TEST(ReplacementFile, TakesTheLongestNames) {
    TemporaryFolder folder;
    // A leading dot and a 16-byte ending would make even the 250-byte name 267 bytes long, over
    // the limit of 255, so the target's name has to be shortened in all three cases.
    for (const std::size_t length : {250u, 254u, 255u}) {
        std::string name(length - 4, 'a');
        name += ".wav";
        // The letter takes two bytes in UTF-8 and replaces two, so the name stays 254 bytes long.
        if (length == 254) name.replace(length - 7, 2, "\xC3\xA4");  // cut never inside a letter
        const std::string target = folder / name;
        WriteBytes(target, {1});
        {
            ReplacementFile replacement(target);
            for (const std::string& made : folder.Names()) {
                EXPECT_LE(made.size(), 255u);
                if (made != name) {
                    // The ending is the ten characters searched for and six more, and it must
                    // survive the shortening whole.
                    EXPECT_EQ(made.find(".tempolot-"), made.size() - 16) << made;
                }
            }
            replacement.Commit();
        }
        // Nothing was written before Commit, so the one byte of the old file gives way to an empty
        // file.
        EXPECT_EQ(std::filesystem::file_size(target), 0u) << length;
        // Otherwise the next round would find this name in the folder and take it for a temporary.
        std::filesystem::remove(target);
    }
}

// A temporary that nothing holds locked was left by a killed run: the next replacement of that
// target removes it. One that a live replacement holds stays.
TEST(ReplacementFile, RemovesTemporariesLeftBehindButNoLiveOnes) {
    TemporaryFolder folder;
    const std::string target = folder / "out.wav";
    WriteBytes(folder / ".out.wav.tempolot-abc123", {1});     // left by a killed run
    WriteBytes(folder / ".out.wav.tempolot-other.txt", {1});  // not of this form
    WriteBytes(folder / ".other.wav.tempolot-abc123", {1});   // another target's
    {
        ReplacementFile live(target);
        const std::vector<std::string> before = folder.Names();
        EXPECT_EQ(std::count(before.begin(), before.end(), ".out.wav.tempolot-abc123"), 0);
        // Making a second replacement of the same target clears leftovers again, now with a live
        // one beside it; one name more means that `live` kept its temporary.
        ReplacementFile another(target);
        EXPECT_EQ(folder.Names().size(), before.size() + 1);  // the live one stayed
        another.Commit();
    }
    auto names = folder.Names();
    // A folder lists its names in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".other.wav.tempolot-abc123",
                                               ".out.wav.tempolot-other.txt", "out.wav"}));
}

// A replaced file keeps its owner and group where the caller may give them (root may).
TEST(ReplacementFile, KeepsTheOwnerOfTheFileReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    TemporaryFolder folder;
    const std::string target = folder / "out.wav";
    WriteBytes(target, {1});
    ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ReplacementFile replacement(target);
    replacement.Commit();
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
    // The wider mask also covers the set-id and sticky bits, none of which may appear.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// An access list that lets one more user write, in the kernel's form: a version, then entries of
// a tag, the permissions and an id, in the order of their tags.
std::vector<char> AccessListLettingUserWrite(uint32_t user) {
    const struct {
        uint16_t tag, permissions;
        uint32_t id;
    } entries[] = {{0x01, 6, ~0u}, {0x02, 6, user}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::vector<char> list;
    const auto put = [&](uint32_t value, int bytes) {
        // Lowest byte first, as the kernel's form wants it: 4321 is 0x10E1 and becomes E1 10 00
        // 00.
        for (int i = 0; i < bytes; ++i) list.push_back(static_cast<char>(value >> 8 * i));
    };
    // The version, 2, in four bytes; with five entries of eight bytes the list has 44.
    put(2, 4);
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return list;
}

TEST(ReplacementFile, KeepsTheAccessListOfTheFileReplaced) {
    TemporaryFolder folder;
    const std::string target = folder / "out.wav";
    WriteBytes(target, {1});
    const std::vector<char> list = AccessListLettingUserWrite(4321);
    if (setxattr(target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no access lists: "
                     << std::strerror(errno);
    ReplacementFile replacement(target);
    replacement.Commit();
    // More room than the 44 bytes expected, so a longer list would show as a difference instead of
    // failing to be read.
    std::vector<char> kept(256);
    const ssize_t size = getxattr(target.c_str(), "system.posix_acl_access", kept.data(), 256);
    ASSERT_GT(size, 0) << std::strerror(errno);
    kept.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(kept, list);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0664u);  // the group's bits are the list's mask
}

TEST(ReplacementFile, ListsAnyNumberOfLiveTemporaries) {
    TemporaryFolder folder;
    {
        std::vector<std::unique_ptr<ReplacementFile>> many;
        // None is committed and no target existed before, so the 300 names counted below are all
        // temporaries.
        for (int i = 0; i < 300; ++i)
            many.push_back(std::make_unique<ReplacementFile>(folder / std::to_string(i)));
        ASSERT_EQ(folder.Names().size(), 300u);
        RemoveLiveTemporaries();
        EXPECT_EQ(folder.Names().size(), 0u);
    }
}

TEST(InOutError, NamesOtherCausesByNumber) {
    // EPROTO has no text of its own, so its number is shown, 71 on common Linux systems. A full
    // disk, a file grown too large and a short write share one message.
    EXPECT_STREQ(InOutError(EPROTO).what(), "E/A-Fehler 71");
    EXPECT_STREQ(InOutError(ENOSPC).what(), "Zu wenig Speicherplatz");
    EXPECT_STREQ(InOutError(EFBIG).what(), "Zu wenig Speicherplatz");
    EXPECT_STREQ(InOutError::ShortWrite().what(), "Zu wenig Speicherplatz");
    EXPECT_EQ(InOutError(EIO).code(), EIO);
}

}  // namespace
