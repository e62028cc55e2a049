// A BPM tag written into MP4 files of every layout FFmpeg writes, fragmented ones above all, whose
// `moov` the tag grows: every stream decodes as before (TagLib alone would leave every fragment
// but the first pointing at the wrong bytes), 64-bit boxes as well; and the check before a file is
// replaced sees an offset that points elsewhere, in whichever box it is held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <taglib/mp4file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tags/AudioBytes.h"
#include "tags/BpmTag.h"
#include "tags/DescriptorStream.h"
#include "tests/support/Mp4Files.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

class Mp4Offsets : public testing::Test {
protected:
    Mp4Offsets() {
        // Ten seconds of sound, and a video of them with a key frame every second.
        Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=10", "-c:a", "aac", "song.m4a"});
        Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=10", "-i", "song.m4a",
                "-c:v", "libx264", "-g", "25", "-c:a", "copy", "video.mp4"});
    }

    void Ffmpeg(std::vector<std::string> args) {
        args.insert(args.begin(), {"-v", "error", "-y"});
        const ProgramRun run = RunProgram("/usr/bin/ffmpeg", args, "", folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // The source remuxed with ffmpeg's `options`, as `name`.
    std::string Remuxed(const std::string& source, std::vector<std::string> options,
                        const std::string& name) {
        options.insert(options.begin(), {"-i", source, "-c", "copy"});
        options.push_back(name);
        Ffmpeg(options);
        return folder / name;
    }

    std::string Copy(const std::string& path, const std::string& name) {
        fs::copy_file(path, folder / name, fs::copy_options::overwrite_existing);
        return folder / name;
    }

    static bool Write(const std::string& path) {
        const int descriptor = open(path.c_str(), O_RDWR);
        const bool written = WriteBpmTag(descriptor, TagContainer::kMp4, 124.6);
        close(descriptor);
        return written;
    }
    static std::optional<std::string> Read(const std::string& path) {
        const int descriptor = open(path.c_str(), O_RDONLY);
        const std::optional<std::string> text = ReadBpmTag(descriptor, TagContainer::kMp4);
        close(descriptor);
        return text;
    }
    static bool SameAudio(const std::string& one, const std::string& other) {
        const int a = open(one.c_str(), O_RDONLY), b = open(other.c_str(), O_RDONLY);
        const bool same = SameAudioBytes(a, b, TagContainer::kMp4);
        close(a);
        close(b);
        return same;
    }

    // Tags a copy of `path`: it decodes as `path` does, and the check says so.
    void ExpectTaggedAlike(const std::string& path) {
        const DecodedStreams before = DecodeStreams(path);
        ASSERT_FALSE(before.checksums.empty());
        ASSERT_EQ(before.errors, "");
        const std::string tagged = Copy(path, "tagged.mp4");
        ASSERT_TRUE(Write(tagged));
        EXPECT_EQ(Read(tagged), "125");
        EXPECT_TRUE(ProbedBox(tagged, "tmpo"));
        EXPECT_GT(fs::file_size(tagged), fs::file_size(path)) << "the tag grew the file";
        EXPECT_EQ(DecodeStreams(tagged), before);
        EXPECT_TRUE(SameAudio(path, tagged));
    }

    TemporaryFolder folder;
};

struct Layout {
    const char* name;
    bool video;
    std::vector<std::string> options;  // ffmpeg's
    std::size_t fragments;             // at least
};

TEST_F(Mp4Offsets, EveryLayoutDecodesAsBeforeOnceTagged) {
    const std::string frag = "frag_keyframe+empty_moov";
    const Layout layouts[] = {
        {"in one piece", false, {}, 0},
        {"in one piece, index first", true, {"-movflags", "faststart"}, 0},
        {"fragments", false, {"-movflags", frag, "-frag_duration", "1000000"}, 9},
        {"fragments of a video", true, {"-movflags", frag}, 9},
        {"a fragment per track", true, {"-movflags", frag + "+separate_moof"}, 18},
        {"based on each moof",
         false,
         {"-movflags", frag + "+default_base_moof", "-frag_duration", "1000000"},
         9},
        {"a fragment per frame", false, {"-movflags", "frag_every_frame+empty_moov"}, 400},
        {"first fragment in the moov", true, {"-movflags", "frag_keyframe"}, 8},
        {"dash", true, {"-movflags", "dash"}, 9},
        {"cmaf", false, {"-movflags", "cmaf", "-frag_duration", "1000000"}, 9},
        {"without base offsets or trailer",
         false,
         {"-movflags", frag + "+omit_tfhd_offset+skip_trailer", "-frag_duration", "1000000"},
         9},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string path =
            Remuxed(layout.video ? "video.mp4" : "song.m4a", layout.options, "layout.mp4");
        EXPECT_GE(CountTopBoxes(path, "moof"), layout.fragments);
        ExpectTaggedAlike(path);
    }
}

// What TagLib 1.13 makes of a fragmented file on its own: the check refuses it.
TEST_F(Mp4Offsets, TheCheckSeesWhatTagLibAloneLeavesBehind) {
    const std::string path =
        Remuxed("video.mp4", {"-movflags", "frag_keyframe+empty_moov"}, "fragments.mp4");
    const std::string tagged = Copy(path, "tagged.mp4");
    {
        const int descriptor = open(tagged.c_str(), O_RDWR);
        DescriptorStream stream(descriptor, true);
        TagLib::MP4::File file(&stream, false);
        file.tag()->setItem("tmpo", TagLib::MP4::Item(125));
        ASSERT_TRUE(file.save());
        close(descriptor);
    }
    ASSERT_NE(DecodeStreams(tagged), DecodeStreams(path)) << "TagLib has learnt to move them";
    EXPECT_FALSE(SameAudio(path, tagged));
}

struct Moved {
    const char* name;
    std::vector<std::string> options;
    const char* type;
    std::size_t offsetAt;  // from the box type's first letter
    int width;
};

// One offset changed in a tagged copy, everything else as it was: refused, wherever it is held.
TEST_F(Mp4Offsets, TheCheckSeesOneOffsetPointingElsewhere) {
    const std::string frag = "frag_keyframe+empty_moov";
    const Moved cases[] = {
        {"a later fragment's base", {"-movflags", frag}, "tfhd", 12, 8},
        {"a fragment's place in the index", {"-movflags", frag}, "tfra", 20 + 8, 8},
        {"a chunk's place", {}, "stco", 12, 4},
        {"a segment index's start", {"-movflags", "dash"}, "sidx", 24, 8},
    };
    for (const Moved& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Remuxed("video.mp4", c.options, "source.mp4");
        const std::string tagged = Copy(path, "tagged.mp4");
        ASSERT_TRUE(Write(tagged));
        ASSERT_TRUE(SameAudio(path, tagged));
        Mp4Bytes bytes = ReadBytes(tagged);
        const std::vector<std::size_t> places = TypePlaces(bytes, c.type);
        ASSERT_GE(places.size(), 1u);
        const std::size_t field = places[places.size() / 2] + c.offsetAt;
        SetMp4Field(bytes, field, c.width, Mp4Field(bytes, field, c.width) + 16);
        WriteBytes(tagged, bytes);
        EXPECT_FALSE(SameAudio(path, tagged));
    }
}

// The box at `box` of `bytes` with every `stco` in it made a `co64` and the boxes around grown;
// each chunk offset as it was.
Mp4Bytes WithWideChunkOffsets(const Mp4Bytes& bytes, const TopBox& box) {
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(box.at);
    const Mp4Bytes payload(from + static_cast<std::ptrdiff_t>(box.header),
                           from + static_cast<std::ptrdiff_t>(box.size));
    Mp4Bytes body;
    if (box.type == "stco") {
        const uint64_t count = Mp4Field(payload, 4, 4);
        body.assign(payload.begin(), payload.begin() + 8);
        body.resize(8 + count * 8);
        for (uint64_t i = 0; i < count; ++i)
            SetMp4Field(body, 8 + i * 8, 8, Mp4Field(payload, 8 + i * 4, 4));
    } else if (box.type == "moov" || box.type == "trak" || box.type == "mdia" ||
               box.type == "minf" || box.type == "stbl") {
        for (const TopBox& child : TopBoxes(payload)) {
            const Mp4Bytes rebuilt = WithWideChunkOffsets(payload, child);
            body.insert(body.end(), rebuilt.begin(), rebuilt.end());
        }
    } else {
        body = payload;
    }
    Mp4Bytes rebuilt(8 + body.size());
    SetMp4Field(rebuilt, 0, 4, rebuilt.size());
    std::copy_n(box.type == "stco" ? "co64" : box.type.c_str(), 4, rebuilt.begin() + 4);
    std::copy(body.begin(), body.end(), rebuilt.begin() + 8);
    return rebuilt;
}

// A 64-bit media data box where ffmpeg leaves room for one (its `free` box before it); 64-bit
// chunk offsets (`co64`) in a `moov` before the media data, which the tag moves; and a fragmented
// file whose `moov` and `mfra` have 64-bit sizes, every offset past the `moov` moved by the 8
// bytes more.
TEST_F(Mp4Offsets, SixtyFourBitBoxesDecodeAsBeforeOnceTagged) {
    const std::string video = folder / "video.mp4";
    {
        SCOPED_TRACE("a 64-bit mdat");
        const std::string path = Remuxed("video.mp4", {}, "wide.mp4");
        Mp4Bytes bytes = ReadBytes(path);
        const std::vector<TopBox> boxes = TopBoxes(bytes);
        std::size_t k = 0;
        while (k + 1 < boxes.size() && !(boxes[k].type == "free" && boxes[k + 1].type == "mdat"))
            ++k;
        ASSERT_LT(k + 1, boxes.size());
        ASSERT_EQ(boxes[k].size, 8u);
        const std::size_t at = boxes[k].at;
        SetMp4Field(bytes, at, 4, 1);
        std::copy_n("mdat", 4, bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        SetMp4Field(bytes, at + 8, 8, boxes[k + 1].size + 8);
        WriteBytes(path, bytes);
        ExpectTaggedAlike(path);
    }
    {
        SCOPED_TRACE("64-bit chunk offsets");
        const std::string path = Remuxed("video.mp4", {"-movflags", "faststart"}, "wide.mp4");
        const Mp4Bytes narrow = ReadBytes(path);
        Mp4Bytes wide;
        for (const TopBox& box : TopBoxes(narrow)) {
            const Mp4Bytes rebuilt = WithWideChunkOffsets(narrow, box);
            wide.insert(wide.end(), rebuilt.begin(), rebuilt.end());
        }
        const uint64_t growth = wide.size() - narrow.size();
        const std::vector<std::size_t> tables = TypePlaces(wide, "co64");
        ASSERT_EQ(tables.size(), 2u) << "picture and sound";
        for (const std::size_t co64 : tables)
            for (uint64_t i = 0; i < Mp4Field(wide, co64 + 8, 4); ++i)
                SetMp4Field(wide, co64 + 12 + i * 8, 8,
                            Mp4Field(wide, co64 + 12 + i * 8, 8) + growth);
        WriteBytes(path, wide);
        ASSERT_EQ(DecodeStreams(path), DecodeStreams(video));
        ExpectTaggedAlike(path);
    }
    {
        SCOPED_TRACE("a 64-bit moov and mfra");
        const std::string path =
            Remuxed("video.mp4", {"-movflags", "frag_keyframe+empty_moov"}, "wide.mp4");
        WriteBytes(path, Rebuilt(ReadBytes(path), {"moov", "mfra"}, false));
        ASSERT_EQ(DecodeStreams(path),
                  DecodeStreams(Remuxed("video.mp4", {"-movflags", "frag_keyframe+empty_moov"},
                                        "narrow.mp4")));
        ExpectTaggedAlike(path);
    }
}

}  // namespace
