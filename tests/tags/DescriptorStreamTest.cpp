// TagLib's moves of a file's bytes through a descriptor: inserting, replacing and removing as
// string operations would, across block boundaries, and no write at all to a file only read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tags/DescriptorStream.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// Stepping by 7 visits all 26 letters before repeating (a, h, o, v, c, ...), so bytes moved to the
// wrong place show unless they are off by a multiple of 26. The two large edits shift their tails
// by 70,001 and 1,234,567 bytes, each 9 more than such a multiple.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
    return bytes;
}

std::string Contents(int descriptor) {
    // Seeking to the end gives the size but leaves the descriptor's offset there, so a test that
    // checks the offset must do so before calling this.
    std::string bytes(static_cast<std::size_t>(lseek(descriptor, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(descriptor, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

TagLib::ByteVector Vector(const std::string& s) {
    return TagLib::ByteVector(s.data(), static_cast<unsigned>(s.size()));
}

struct Edit {
    const char* name;
    std::size_t size;  // of the file
    std::string data;
    // replace counts the old bytes that give way, so 0 is a pure insertion; for a removal it is
    // the number of bytes cut out.
    unsigned long start, replace;  // insert(data, start, replace); data empty: removeBlock
};

class Edits : public ::testing::TestWithParam<Edit> {};

TEST_P(Edits, ChangeTheFileAsStringOperationsWould) {
    const Edit& e = GetParam();
    TemporaryFolder folder;
    std::string expected = Pattern(e.size);
    WriteBytes(folder / "f", {expected.begin(), expected.end()});
    const int descriptor = open((folder / "f").c_str(), O_RDWR);
    // An offset that is neither 0 nor the end, so that a stream which moved it would be noticed
    // below.
    lseek(descriptor, 5, SEEK_SET);
    DescriptorStream stream(descriptor, true);
    if (e.data.empty()) {
        stream.removeBlock(e.start, e.replace);
        expected.erase(e.start, e.replace);
    } else {
        stream.insert(Vector(e.data), e.start, e.replace);
        expected.replace(e.start, e.replace, e.data);
    }
    EXPECT_FALSE(stream.failed());
    EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 5) << "the descriptor's own offset moved";
    EXPECT_EQ(Contents(descriptor), expected);
    close(descriptor);
}

// ReplaceWithLonger puts 6 bytes where 2 were, so the tail moves up from 22 to 26 and the file
// grows to 104. ReplaceWithShorter puts 1 where 9 were: the tail moves down from 29 to 21 and the
// file must end at 92, with no old bytes left behind.
INSTANTIATE_TEST_SUITE_P(
    Table, Edits,
    ::testing::Values(Edit{"InsertInTheMiddle", 100, "XYZ", 10, 0},
                      Edit{"InsertAtTheHead", 100, "head", 0, 0},
                      Edit{"ReplaceWithLonger", 100, "LONGER", 20, 2},
                      Edit{"ReplaceWithShorter", 100, "s", 20, 9},
                      Edit{"ReplaceInPlace", 100, "same", 30, 4}, Edit{"Remove", 100, "", 40, 25},
                      Edit{"InsertBeforeMoreThanOneMoveBlock", 3'500'000, Pattern(70'001), 17, 0},
                      Edit{"RemoveBeforeMoreThanOneMoveBlock", 3'500'000, "", 3, 1'234'567}),
    [](const auto& info) { return info.param.name; });

TEST(DescriptorStream, ReadsToTheEndAndRefusesToWriteAFileOnlyRead) {
    TemporaryFolder folder;
    WriteBytes(folder / "f", {'0', '1', '2', '3', '4', '5'});
    const int descriptor = open((folder / "f").c_str(), O_RDONLY);
    DescriptorStream stream(descriptor, false);
    EXPECT_TRUE(stream.readOnly());
    stream.seek(4);
    // Only two bytes remain after offset 4, so asking for 100 must give a short block.
    EXPECT_EQ(stream.readBlock(100), Vector("45"));
    EXPECT_FALSE(stream.failed()) << "the end of the file is no failure";
    stream.seek(0);
    stream.writeBlock(Vector("xx"));
    stream.insert(Vector("yy"), 1, 0);
    stream.truncate(1);
    EXPECT_TRUE(stream.failed());
    // The descriptor is still open for reading, so the contents can show that none of the three
    // calls changed a byte.
    EXPECT_EQ(Contents(descriptor), "012345");
    close(descriptor);
}

// A full disk: the write fails, and the stream says so (TagLib itself does not ask).
TEST(DescriptorStream, KeepsAFailedWrite) {
    // On Linux this device opens normally and refuses each write with "no space left", so no real
    // disk has to be filled.
    const int descriptor = open("/dev/full", O_RDWR);
    ASSERT_GE(descriptor, 0);
    DescriptorStream stream(descriptor, true);
    stream.writeBlock(Vector("tag"));
    EXPECT_TRUE(stream.failed());
    close(descriptor);
}

}  // namespace
