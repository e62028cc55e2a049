#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(""); }), "Datei nicht gefunden");
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder.path().string()); }),
              "Die Quelldatei ist ein Ordner");
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder / "a/b"); }),
              "Datei nicht gefunden");
    WriteBytes(folder / "plain", {1});
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder / "plain/x"); }),
              "E/A-Fehler 20");
}

TEST(RecordFile, RefusesWhatIsNoRegularFileWithoutWaitingForIt) {
    TemporaryFolder folder;
    // A pipe with no writer: opening it for reading would wait for one forever.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    for (const std::string& path : {folder / "pipe", std::string("/dev/null")})
        EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(path); }),
                  "Die Quelldatei ist keine reguläre Datei")
            << path;
}

TEST(RecordFile, ReadsWholeRecordsAndStopsAtTheEnd) {
    TemporaryFolder folder;
    std::vector<unsigned char> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    WriteBytes(folder / "f", bytes);
    RecordFile file = RecordFile::OpenForReading(folder / "f");
    EXPECT_EQ(file.Size(), 300);
    unsigned char buffer[256] = {};
    EXPECT_EQ(file.ReadAt(1, buffer, 2), 172u);  // records 1 and 2: bytes 128 to 299
    EXPECT_EQ(buffer[0], 128);
    EXPECT_EQ(buffer[171], 299 % 256);
    EXPECT_EQ(file.ReadAt(3, buffer, 1), 0u);
    EXPECT_THROW(file.ReadAt(-1, buffer, 1), InOutError);
    EXPECT_TRUE(file.IsFile(folder / "f"));
    EXPECT_TRUE(file.IsFile(folder / "./f"));
    EXPECT_FALSE(file.IsFile(folder / "g"));
}

TEST(ReplacementFile, ReplacesTheTargetOnlyWhenCommitted) {
    TemporaryFolder folder;
    const std::string target = folder / "out.wav";
    WriteBytes(target, {9, 9, 9});
    const unsigned char record[RecordFile::kRecordSize] = {7};
    {
        ReplacementFile replacement(target);
        replacement.file().WriteAt(0, record, 1);
        EXPECT_EQ(folder.Names().size(), 2u);
        EXPECT_EQ(ReadBytes(target), (std::vector<unsigned char>{9, 9, 9}));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(ReadBytes(target), (std::vector<unsigned char>{9, 9, 9}));

    const mode_t oldMask = umask(022);
    {
        ReplacementFile replacement(target);
        replacement.file().WriteAt(0, record, 1);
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
        done.Commit();
        ASSERT_EQ(folder.Names().size(), 2u);
        // What a program stopped with a call still blocking does before it ends.
        RemoveLiveTemporaries();
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"b.wav"});
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"b.wav"});
    ReplacementFile later(folder / "c.wav");
    ASSERT_EQ(folder.Names().size(), 2u);
    RemoveLiveTemporaries();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"b.wav"});
}

TEST(InOutError, NamesOtherCausesByNumber) {
    EXPECT_STREQ(InOutError(EIO).what(), "E/A-Fehler 5");
    EXPECT_STREQ(InOutError(ENOSPC).what(), "Zu wenig Speicherplatz");
    EXPECT_STREQ(InOutError(EFBIG).what(), "Zu wenig Speicherplatz");
    EXPECT_STREQ(InOutError::ShortWrite().what(), "Zu wenig Speicherplatz");
    EXPECT_EQ(InOutError(EIO).code(), EIO);
}

}  // namespace
