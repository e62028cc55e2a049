// Which ID3v2 tags hold together, in each version's own layout of frames and sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tags/Id3Soundness.h"

namespace {

using Bytes = std::string;

// Seven bits go in each byte and the top bit stays clear, which leaves room for sizes below 2^28.
// 5000 is 39 * 128 + 8, stored as 00 00 27 08.
Bytes Synchsafe(unsigned size) {
    return {static_cast<char>(size >> 21 & 0x7F), static_cast<char>(size >> 14 & 0x7F),
            static_cast<char>(size >> 7 & 0x7F), static_cast<char>(size & 0x7F)};
}

// Big-endian with all eight bits in use: 200 becomes 00 00 00 C8. Version 2.2 frames need bytes =
// 3.
Bytes Plain(unsigned size, int bytes = 4) {
    Bytes b;
    for (int i = bytes - 1; i >= 0; --i) b += static_cast<char>(size >> (8 * i) & 0xFF);
    return b;
}

// A v2.3 or v2.4 frame with its size stored as given.
Bytes Frame(const Bytes& id, const Bytes& size, const Bytes& data) {
    // The two zero bytes are the frame's flags; the size does not count them or the rest of the
    // frame header.
    return id + size + Bytes(2, '\0') + data;
}

// The size in the ten-byte header covers the body alone. A negative declared stores the body's
// true size; any other value is stored as it is, so a tag can claim more than it holds.
Bytes Tag(int version, const Bytes& body, char flags = 0, int declared = -1) {
    return Bytes("ID3") + static_cast<char>(version) + '\0' + flags +
           Synchsafe(declared < 0 ? static_cast<unsigned>(body.size()) : declared) + body;
}

// The length is given because the text starts with a zero byte, the encoding mark, at which a
// plain C string would end. It makes 5 bytes with the four letters.
const Bytes kText = Bytes("\0Lied", 5);
const Bytes kLong = Bytes(1, '\0') + Bytes(199, 'x');  // 200 bytes: synchsafe 0x01 0x48

struct Case {
    const char* name;
    Bytes tag;
    bool holds;
};

class Id3Tags : public ::testing::TestWithParam<Case> {};

TEST_P(Id3Tags, HoldTogetherOrNot) {
    const Case& c = GetParam();
    EXPECT_EQ(Id3FramesHold(TagLib::ByteVector(c.tag.data(), static_cast<unsigned>(c.tag.size()))),
              c.holds);
}

// Version4WithAPlainSize ends its size in 0xC8, whose top bit no synchsafe size can have, yet the
// tag must pass. Version2 is put together by hand, as its frames have three-letter ids, three-byte
// sizes and no flags. The extended header's size of 6 leaves out its own four bytes. In the
// unsynchronised case 5 stored bytes decode to the 4 declared, and the literal is split so that
// the "a" is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Id3Tags,
    ::testing::Values(
        Case{"Version3", Tag(3, Frame("TIT2", Plain(5), kText)), true},
        Case{"Version3WithPadding", Tag(3, Frame("TIT2", Plain(5), kText) + Bytes(64, '\0')), true},
        Case{"Version4Synchsafe", Tag(4, Frame("TIT2", Synchsafe(200), kLong)), true},
        Case{"Version4WithAPlainSize", Tag(4, Frame("TIT2", Plain(200), kLong)), true},
        Case{"Version2", Tag(2, "TT2" + Plain(5, 3) + kText + "TP1" + Plain(5, 3) + kText), true},
        Case{"Version3ExtendedHeader",
             Tag(3, Plain(6) + Bytes(6, '\0') + Frame("TIT2", Plain(5), kText), 0x40), true},
        // Unsynchronised: the frame's 0xFF 0xE0 is stored as 0xFF 0x00 0xE0; sizes count the
        // bytes after decoding.
        Case{"Version3Unsynchronised",
             Tag(3,
                 Frame("TIT2", Plain(4),
                       Bytes("\0\xFF\x00\xE0"
                             "a",
                             5)),
                 static_cast<char>(0x80)),
             true},
        Case{"JunkAfterThePadding",
             Tag(3, Frame("TIT2", Plain(5), kText) + Bytes(8, '\0') + "junk"), false},
        Case{"FrameIdOfNoLetters", Tag(3, Frame("ti#2", Plain(5), kText)), false},
        Case{"FrameRunsPastTheTag",
             Tag(3, Frame("TIT2", Plain(5), kText) + Frame("TPE1", Plain(500), kText)), false},
        Case{"EmptyFrame", Tag(3, Frame("TIT2", Plain(0), "")), false},
        Case{"TagSizeBeyondTheData", Tag(3, Frame("TIT2", Plain(5), kText), 0, 5000), false},
        Case{"UnknownVersion", Tag(5, Frame("TIT2", Plain(5), kText)), false},
        Case{"NoTagAtAll", Bytes("RIFF\0\0\0\0WAVE", 12), false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
