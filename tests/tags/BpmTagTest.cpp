// A song's own BPM tag written in place in every format that holds one: read back by FFmpeg as
// its readers expect it (a whole number in ID3 and MP4, up to up to three decimals in Vorbis
// comments), one field however often it is written, the audio packets and the other tags as they
// were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tags/AudioBytes.h"
#include "tags/BpmTag.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"

namespace {

const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

struct FormatCase {
    const char* extension;
    TagContainer container;
    std::vector<std::string> codec;  // ffmpeg's options for the file
    const char* key;      // the tag's name as FFmpeg reports it, or as the file's bytes hold it
    const char* written;  // 124.5678 as the file holds it
    bool ffmpegReads;     // FFmpeg reads no ID3 chunk in WAV, and no tmpo in MP4
};

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What FFmpeg reads of the file's tags, "key=value" lines, and its audio packets' checksum.
std::string Probed(const std::string& path) {
    return RunProgram(kFfprobe, {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of",
                                 "default=noprint_wrappers=1", path})
        .out;
}
std::string AudioPackets(const std::string& path) {
    return RunProgram(kFfmpeg,
                      {"-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"})
        .out;
}

std::optional<std::string> Read(const std::string& path, TagContainer container) {
    const int descriptor = open(path.c_str(), O_RDONLY);
    const std::optional<std::string> text = ReadBpmTag(descriptor, container);
    close(descriptor);
    return text;
}
bool Write(const std::string& path, TagContainer container, double bpm) {
    const int descriptor = open(path.c_str(), O_RDWR);
    const bool written = WriteBpmTag(descriptor, container, bpm);
    close(descriptor);
    return written;
}

bool SameAudio(const std::string& one, const std::string& other, TagContainer container) {
    const int a = open(one.c_str(), O_RDONLY), b = open(other.c_str(), O_RDONLY);
    const bool same = SameAudioBytes(a, b, container);
    close(a);
    close(b);
    return same;
}

void FlipByte(const std::string& path, std::uintmax_t at) {
    const int descriptor = open(path.c_str(), O_RDWR);
    unsigned char byte = 0;
    ASSERT_EQ(pread(descriptor, &byte, 1, static_cast<off_t>(at)), 1);
    byte ^= 0x5a;
    ASSERT_EQ(pwrite(descriptor, &byte, 1, static_cast<off_t>(at)), 1);
    close(descriptor);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(BpmTagTest, EachFormatGetsOneFieldAsItsReadersExpectAndNothingElseChanges) {
    TemporaryFolder folder;
    const FormatCase cases[] = {
        {"mp3", TagContainer::kMpeg, {"-c:a", "libmp3lame"}, "TBPM", "125", true},
        {"wav", TagContainer::kWave, {"-c:a", "pcm_s16le"}, "TBPM", "125", false},
        {"aiff",
         TagContainer::kAiff,
         {"-c:a", "pcm_s16be", "-write_id3v2", "1"},
         "TBPM",
         "125",
         true},
        {"flac", TagContainer::kFlac, {"-c:a", "flac"}, "BPM", "124.568", true},
        {"ogg", TagContainer::kVorbis, {"-c:a", "libvorbis"}, "BPM", "124.568", true},
        {"opus", TagContainer::kOpus, {"-c:a", "libopus"}, "BPM", "124.568", true},
        {"m4a", TagContainer::kMp4, {"-c:a", "aac"}, "tmpo", "125", false},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string path = folder / (std::string("song.") + c.extension);
        std::vector<std::string> args = {"-v",
                                         "error",
                                         "-y",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:duration=2",
                                         "-metadata",
                                         "title=Nachtzug",
                                         "-metadata",
                                         "artist=Die Band"};
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        args.push_back(path);
        ASSERT_EQ(RunProgram(kFfmpeg, args).status, 0);
        const std::string packets = AudioPackets(path);
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(Read(path, c.container), std::nullopt);

        const std::string before = folder / (std::string("before.") + c.extension);
        std::filesystem::copy_file(path, before, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(Write(path, c.container, 124.5678));
        EXPECT_EQ(Read(path, c.container), c.written);
        EXPECT_TRUE(SameAudio(before, path, c.container));
        // One byte of the audio otherwise, in the middle of the file (tags lie at its ends): told.
        const std::string changed = folder / (std::string("changed.") + c.extension);
        std::filesystem::copy_file(path, changed,
                                   std::filesystem::copy_options::overwrite_existing);
        FlipByte(changed, std::filesystem::file_size(changed) / 2);
        EXPECT_FALSE(SameAudio(before, changed, c.container));
        ASSERT_TRUE(Write(path, c.container, 124.5678));  // again: replaced, not added
        const std::string probed = Lower(Probed(path));
        const std::string key = Lower(c.key);
        if (c.ffmpegReads) {
            EXPECT_EQ(Count(probed, key + "="), 1u) << probed;
            EXPECT_NE(probed.find(key + "=" + c.written), std::string::npos) << probed;
        } else {  // one field in the file's bytes, read back above
            EXPECT_EQ(Count(Bytes(path), c.key), 1u);
        }
        EXPECT_NE(probed.find("title=nachtzug"), std::string::npos) << probed;
        EXPECT_NE(probed.find("artist=die band"), std::string::npos) << probed;
        EXPECT_EQ(AudioPackets(path), packets);
    }
}

TEST(BpmTagTest, TheWrittenTextIsAWholeNumberOrUpToThreeDecimals) {
    EXPECT_EQ(BpmTagText(TagContainer::kMpeg, 127.5), "128");
    EXPECT_EQ(BpmTagText(TagContainer::kMp4, 99.4), "99");
    EXPECT_EQ(BpmTagText(TagContainer::kFlac, 128), "128");
    EXPECT_EQ(BpmTagText(TagContainer::kVorbis, 123.9996), "124");
    EXPECT_EQ(BpmTagText(TagContainer::kVorbis, 128.5), "128.5");
    EXPECT_EQ(BpmTagText(TagContainer::kOpus, 128.0625), "128.062");
}

// A tone of `seconds` made by FFmpeg into `path`, with `options` for the file.
testing::AssertionResult MakeTone(const std::string& path, int seconds,
                                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:duration=" + std::to_string(seconds)};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    const ProgramRun run = RunProgram(kFfmpeg, args);
    if (run.status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "ffmpeg: " << run.err;
}

// Taggers write 0 for a tempo they do not know: no tag, in every form it takes.
TEST(BpmTagTest, ATempoOfZeroIsNoTag) {
    TemporaryFolder folder;
    const std::pair<const char*, TagContainer> cases[] = {
        {"mp3", TagContainer::kMpeg}, {"flac", TagContainer::kFlac}, {"m4a", TagContainer::kMp4}};
    for (const auto& [extension, container] : cases) {
        SCOPED_TRACE(extension);
        const std::string path = folder / (std::string("song.") + extension);
        ASSERT_TRUE(MakeTone(path, 1));
        ASSERT_TRUE(Write(path, container, 0));
        EXPECT_EQ(Read(path, container), std::nullopt);
        ASSERT_TRUE(Write(path, container, 97));
        EXPECT_EQ(Read(path, container), "97");
    }
}

// An APEv2 tag at the end of `path` holding `items` (key, text).
void AppendApeTag(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& items) {
    std::string body;
    const auto little = [](uint32_t value) {
        std::string bytes;
        for (int shift : {0, 8, 16, 24}) bytes += static_cast<char>(value >> shift & 0xff);
        return bytes;
    };
    for (const auto& [key, text] : items)
        body += little(static_cast<uint32_t>(text.size())) + little(0) + key + '\0' + text;
    const auto frame = [&](uint32_t flags) {
        return "APETAGEX" + little(2000) + little(static_cast<uint32_t>(body.size() + 32)) +
               little(static_cast<uint32_t>(items.size())) + little(flags) + std::string(8, '\0');
    };
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << frame(0xA0000000u) << body << frame(0x80000000u);
}

// Some players read an MP3's APE tag first: its BPM says what the ID3 tag says, and the audio
// between the tags is what is compared.
TEST(BpmTagTest, AnMp3sApeBpmIsReplacedToo) {
    TemporaryFolder folder;
    const std::string path = folder / "song.mp3";
    ASSERT_TRUE(MakeTone(path, 2, {"-write_id3v1", "1"}));
    AppendApeTag(path, {{"BPM", "90"}, {"Title", "Nachtzug"}});
    const std::string before = folder / "before.mp3";
    std::filesystem::copy_file(path, before);
    EXPECT_EQ(Read(path, TagContainer::kMpeg), "90");  // none in ID3: the APE one

    ASSERT_TRUE(Write(path, TagContainer::kMpeg, 124.4));
    EXPECT_EQ(Read(path, TagContainer::kMpeg), "124");
    const std::string bytes = Bytes(path);
    EXPECT_EQ(Count(bytes, "APETAGEX"), 2u);
    EXPECT_EQ(Count(bytes, std::string("BPM") + '\0' + "124"), 1u);
    EXPECT_EQ(Count(bytes, std::string("BPM") + '\0' + "90"), 0u);
    EXPECT_EQ(Count(bytes, std::string("Title") + '\0' + "Nachtzug"), 1u);
    EXPECT_TRUE(SameAudio(before, path, TagContainer::kMpeg));
    EXPECT_EQ(AudioPackets(path), AudioPackets(before));
}

// TagLib writes no ID3v2.2: such a tag comes back as 2.3, every frame of it kept.
TEST(BpmTagTest, AnId3v22TagBecomes23) {
    TemporaryFolder folder;
    const std::string plain = folder / "plain.mp3";
    ASSERT_TRUE(MakeTone(plain, 2, {"-id3v2_version", "0"}));
    // ID3v2.2: three-letter frame names and three-byte sizes.
    const std::string title = std::string("TT2") + '\0' + '\0' + '\x09' + '\0' + "Nachtzug";
    std::string tag = std::string("ID3") + '\x02' + '\0' + '\0' + '\0' + '\0' + '\0' +
                      static_cast<char>(title.size());
    const std::string path = folder / "song.mp3";
    {
        std::ofstream out(path, std::ios::binary);
        out << tag << title << Bytes(plain);
    }
    ASSERT_TRUE(Write(path, TagContainer::kMpeg, 88));
    const std::string bytes = Bytes(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("ID3") + '\x03');
    EXPECT_EQ(Read(path, TagContainer::kMpeg), "88");
    EXPECT_NE(Lower(Probed(path)).find("title=nachtzug"), std::string::npos) << Probed(path);
    EXPECT_EQ(AudioPackets(path), AudioPackets(plain));
}

}  // namespace
