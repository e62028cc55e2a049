// The check before a tagged MP4 replaces the old file, as --tag-bpm makes it: a correct copy
// passes; an offset pointing elsewhere is seen in the file's boxes, and a change that keeps every
// byte of the media data and every offset (a fragment's start time, a sample's duration, a
// codec's setup) is seen in the packets that FFmpeg's module reads; each is refused, naming what.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Refused.h"
#include "tagging/SameDecoding.h"
#include "tagging/TaggingMessages.h"
#include "tags/BpmTag.h"
#include "tests/support/Mp4Files.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

struct Change {
    const char* name;
    std::vector<std::string> layout;  // ffmpeg's options
    const char* type;                 // the box changed
    std::size_t at;                   // the field, from the box type's first letter
    int width;
    const char* refusal;  // the start of the message, empty for none
};

class SameDecoding : public testing::Test {
protected:
    SameDecoding() {
        const ProgramRun run =
            RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=96x64:rate=25:duration=8", "-f", "lavfi",
                                           "-i", "sine=frequency=330:duration=8", "-c:v", "libx264",
                                           "-g", "25", "-c:a", "aac", folder / "video.mp4"});
        EXPECT_EQ(run.status, 0) << run.err;
    }

    // What the check says of `copy` against `old`: empty where it passes.
    static std::string Checked(const std::string& old, const std::string& copy) {
        const int a = open(old.c_str(), O_RDONLY), b = open(copy.c_str(), O_RDONLY);
        std::string refusal;
        try {
            CheckSameDecoding(a, b, TagContainer::kMp4);
        } catch (const Refused& refused) {
            refusal = refused.what();
        }
        close(a);
        close(b);
        return refusal;
    }

    TemporaryFolder folder;
};

TEST_F(SameDecoding, OnlyACopyThatPlaysAsTheFileDidPasses) {
    const std::string frag = "frag_keyframe+empty_moov";
    const std::string boxes = tagging_messages::kAudioChanged;
    const std::string packets =
        "Beim Schreiben des Tags hätte sich verändert, was ein Player liest";
    const Change changes[] = {
        {"nothing but the tag", {"-movflags", frag}, nullptr, 0, 0, ""},
        {"a later fragment's base", {"-movflags", frag}, "tfhd", 12, 8, boxes.c_str()},
        {"a later fragment's start time", {"-movflags", frag}, "tfdt", 8, 8, packets.c_str()},
        {"a sample's duration", {}, "stts", 16, 4, packets.c_str()},
        {"the codec's setup", {"-movflags", frag}, "avcC", 6, 1, packets.c_str()},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-v", "error", "-y", "-i", folder / "video.mp4",
                                         "-c", "copy"};
        args.insert(args.end(), c.layout.begin(), c.layout.end());
        args.push_back(folder / "old.mp4");
        ASSERT_EQ(RunProgram("/usr/bin/ffmpeg", args).status, 0);
        fs::copy_file(folder / "old.mp4", folder / "copy.mp4",
                      fs::copy_options::overwrite_existing);
        const int descriptor = open((folder / "copy.mp4").c_str(), O_RDWR);
        ASSERT_TRUE(WriteBpmTag(descriptor, TagContainer::kMp4, 120));
        close(descriptor);
        if (c.type) {
            Mp4Bytes bytes = ReadBytes(folder / "copy.mp4");
            const std::vector<std::size_t> places = TypePlaces(bytes, c.type);
            ASSERT_FALSE(places.empty());
            const std::size_t field = places[places.size() / 2] + c.at;
            SetMp4Field(bytes, field, c.width, Mp4Field(bytes, field, c.width) + 1);
            WriteBytes(folder / "copy.mp4", bytes);
        }
        const std::string refusal = Checked(folder / "old.mp4", folder / "copy.mp4");
        EXPECT_EQ(refusal.substr(0, std::string(c.refusal).size()), c.refusal) << refusal;
        EXPECT_EQ(refusal.empty(), std::string(c.refusal).empty()) << refusal;
    }
}

}  // namespace
