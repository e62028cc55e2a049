#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Exceptions.h"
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
              "Dateizugriff verweigert");
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder / "a/b"); }),
              "Datei nicht gefunden");
    WriteBytes(folder / "plain", {1});
    EXPECT_EQ(ErrorMessage([&] { RecordFile::OpenForReading(folder / "plain/x"); }),
              "E/A-Fehler 20");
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

TEST(ReplacementFile, RefusesFoldersAndMissingFolders) {
    TemporaryFolder folder;
    EXPECT_EQ(ErrorMessage([&] { ReplacementFile r(folder / "nowhere/out.wav"); }),
              "Datei nicht gefunden");
    EXPECT_EQ(ErrorMessage([&] { ReplacementFile r(folder.path().string()); }),
              "Dateizugriff verweigert");
    EXPECT_EQ(ErrorMessage([&] { ReplacementFile r(folder / "sub/"); }), "Datei nicht gefunden");
    EXPECT_EQ(ErrorMessage([&] { ReplacementFile r(""); }), "Datei nicht gefunden");
}

TEST(InOutError, NamesOtherCausesByNumber) {
    EXPECT_STREQ(InOutError(EIO).what(), "E/A-Fehler 5");
    EXPECT_STREQ(InOutError(ENOSPC).what(), "Zu wenig Speicherplatz");
    EXPECT_STREQ(InOutError(EFBIG).what(), "Zu wenig Speicherplatz");
    EXPECT_STREQ(InOutError::ShortWrite().what(), "Zu wenig Speicherplatz");
    EXPECT_EQ(InOutError(EIO).code(), EIO);
}

}  // namespace
