// The source's tags in the converted copy: every container pair, the BPM tag, WAV copies left
// bare where the source was, markers and timed frames on the new timeline, broken tags and a
// copy that cannot be tagged; track totals, ReplayGain and other texts into and out of M4A, read
// back with ffprobe and TagLib.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <taglib/chapterframe.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/synchronizedlyricsframe.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "converter/ConvertWaveTempo.h"
#include "converter/ConverterMessages.h"
#include "tests/support/ErrorMessage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TaggedSongs.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

using namespace converter_messages;

namespace {

// Serves both sides of the ContainerPairs product, so six entries make 36 conversions, each
// container into itself among them. The dot is part of each entry because the tests append it
// straight to a file stem; the test names skip it again.
const char* const kContainers[] = {".mp3", ".flac", ".ogg", ".opus", ".wav", ".aiff"};

// Decides which written form of the tempo BpmTag expects: decimals for these three, the rounded
// integer of an ID3 TBPM frame for MP3 and AIFF.
bool HoldsVorbisComments(const std::string& ext) {
    return ext == ".flac" || ext == ".ogg" || ext == ".opus";
}

// Fails unless the sink heard exactly one finish, so each conversion is given a sink of its own.
// The ASSERT leaves this helper and not the calling test, which goes on to its own checks.
// Conversions that are expected to throw call ConvertWaveTempo directly.
void Convert(const std::string& from, const std::string& to, double sourceTempo, double targetTempo,
             RecordingSink& sink, Pitch pitch = Pitch::kFollowsTempo, Tags tags = Tags::kCarried) {
    ConvertWaveTempo(from, to, sourceTempo, targetTempo, sink, pitch, tags);
    ASSERT_EQ(sink.finished, 1);
}

// A missing key gives an empty list rather than an exception, so a comparison fails with both
// lists printed. The file is read anew on each call, which lets a test look at several copies in
// turn.
std::vector<std::string> TextsOf(const std::string& path, const std::string& key) {
    const TestTags tags = ReadTags(path);
    const auto found = tags.texts.find(key);
    return found == tags.texts.end() ? std::vector<std::string>{} : found->second;
}

// The chunks of a RIFF file after its "WAVE", in order, with their data.
std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    // The walk begins after "RIFF", the four size bytes and "WAVE", twelve bytes in, and goes on
    // while a whole eight-byte chunk header is left.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        // RIFF sizes are little-endian: the bytes 10 27 00 00 (hex) give 16 + 39 * 256 = 10000.
        // The top byte is made unsigned before its shift, as a promoted int would have its sign
        // bit shifted into.
        const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                              static_cast<uint32_t>(file[at + 7]) << 24;
        const std::string id(file.begin() + at, file.begin() + at + 4);
        chunks.emplace_back(id, Bytes(file.begin() + at + 8, file.begin() + at + 8 + size));
        // A chunk of odd size is followed by a pad byte that its size does not count: 17 bytes of
        // data move the walk on by 8 + 17 + 1 = 26. Without the last term every later header would
        // be read one byte early.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// Gives the first chunk of that id. A missing chunk (nullopt) stays distinct from one without
// data, which the cue comparisons further down depend on. Where an id may occur several times, as
// LIST does, the caller walks Chunks itself.
std::optional<Bytes> ChunkData(const Bytes& file, const std::string& id) {
    for (const auto& [name, data] : Chunks(file))
        if (name == id) return data;
    return std::nullopt;
}

// Reads a little-endian 32-bit value at a byte offset. The four bytes must lie within the data, so
// callers substitute a zeroed block of sufficient length where the chunk may be missing.
uint32_t Field(const Bytes& data, std::size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
           static_cast<uint32_t>(data[at + 3]) << 24;
}

}  // namespace

// The parameter is the source's extension, then the target's.
class ContainerPairs : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

// Every text and picture arrives, whatever the containers; the tempo is the copy's.
TEST_P(ContainerPairs, CarryEveryTextAndPicture) {
    const auto [from, to] = GetParam();
    TemporaryFolder folder;
    const std::string source = folder / (std::string("in") + from);
    const std::string target = folder / (std::string("out") + to);
    WriteTone(source);
    TestTags tags = FullTags();
    // The source is tagged with its own tempo so that the 150 expected below shows a replacement
    // and not just an addition. The loop over the copied texts runs over a fresh FullTags(), so
    // this 120 is not among what must arrive.
    tags.texts["BPM"] = {"120"};
    WriteTags(source, tags);

    RecordingSink sink;
    Convert(source, target, 120, 150, sink);

    EXPECT_TRUE(sink.warnings.empty());
    const TestTags copied = ReadTags(target);
    for (const auto& [key, values] : FullTags().texts) {
        const auto found = copied.texts.find(key);
        // Stops the test before the iterator is dereferenced on the next line; an EXPECT would go
        // on with the end iterator.
        ASSERT_NE(found, copied.texts.end()) << key;
        EXPECT_EQ(found->second, values) << key;
    }
    // The whole list is compared, so a copy holding both the old 120 and the new 150 fails too.
    EXPECT_EQ(copied.texts.at("BPM"), std::vector<std::string>{"150"});
    EXPECT_EQ(copied.pictures, tags.pictures);
}

INSTANTIATE_TEST_SUITE_P(All, ContainerPairs,
                         ::testing::Combine(::testing::ValuesIn(kContainers),
                                            ::testing::ValuesIn(kContainers)),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores, so the + 1
                             // steps over each extension's dot: ".mp3" and ".flac" become
                             // "mp3Toflac".
                             return std::string(std::get<0>(info.param) + 1) + "To" +
                                    (std::get<1>(info.param) + 1);
                         });

// With the pitch kept the audio is stretched instead of resampled, yet the tags must arrive alike,
// and the BPM tag is still the target tempo: 90 from a conversion of 100 to 90.
TEST(TagCarrying, KeepingThePitchCarriesTheTagsToo) {
    TemporaryFolder folder;
    WriteTone(folder / "in.flac");
    WriteTags(folder / "in.flac", FullTags());
    RecordingSink sink;
    Convert(folder / "in.flac", folder / "out.mp3", 100, 90, sink, Pitch::kKept);
    const TestTags copied = ReadTags(folder / "out.mp3");
    EXPECT_EQ(copied.texts.at("TITLE"), std::vector<std::string>{"Nachtzug"});
    EXPECT_EQ(copied.texts.at("BPM"), std::vector<std::string>{"90"});
    EXPECT_EQ(copied.pictures, FullTags().pictures);
}

// One target tempo with the two texts it must become, chosen by HoldsVorbisComments.
struct TempoCase {
    double tempo;
    const char* id3;     // TBPM: the nearest integer
    const char* vorbis;  // up to three decimals, with a point
};

class BpmTag : public ::testing::TestWithParam<TempoCase> {};

// With a source BPM tag and without any tags: one BPM value, the target tempo in each form.
TEST_P(BpmTag, CarriesTheTargetTempoInTheContainersForm) {
    const TempoCase c = GetParam();
    TemporaryFolder folder;
    WriteTone(folder / "tagged.flac");
    WriteTags(folder / "tagged.flac", {{{"BPM", {"120"}}, {"TITLE", {"x"}}}, {}});
    WriteTone(folder / "bare.wav");
    // The first source has a BPM tag to replace, the second has no tags, so there the value has to
    // come from the conversion alone. WAV is not among the targets because a WAV copy of a bare
    // source gets no tags, which WaveCopiesOfBareSourcesStayBare checks.
    for (const char* source : {"tagged.flac", "bare.wav"}) {
        for (const char* ext : {".mp3", ".flac", ".ogg", ".opus", ".aiff"}) {
            const std::string target = folder / (std::string("out") + ext);
            RecordingSink sink;
            Convert(folder / source, target, 120, c.tempo, sink);
            // Comparing the whole list demands exactly one value; a second BPM field left beside
            // the new one would fail here.
            EXPECT_EQ(TextsOf(target, "BPM"),
                      std::vector<std::string>{HoldsVorbisComments(ext) ? c.vorbis : c.id3})
                << source << " -> " << ext;
        }
    }
}

// The cases cover a half rounded up (127.5 to 128), a fraction rounded down (87.25 to 87), a
// fourth decimal cut (99.1234 to 99.123) and one that rounds away entirely, where no trailing
// point or zeros may stay (140.0004 to 140).
INSTANTIATE_TEST_SUITE_P(Tempi, BpmTag,
                         ::testing::Values(TempoCase{128, "128", "128"},
                                           TempoCase{127.5, "128", "127.5"},
                                           TempoCase{99.1234, "99", "99.123"},
                                           TempoCase{140.0004, "140", "140"},
                                           TempoCase{87.25, "87", "87.25"}));

// A WAV copy of a source without tags is the plain copy it always was, byte for byte.
TEST(TagCarrying, WaveCopiesOfBareSourcesStayBare) {
    TemporaryFolder folder;
    WriteBytes(folder / "in.wav", CanonicalWave(TestFrames(30000)));
    RecordingSink tagged, plain;
    Convert(folder / "in.wav", folder / "tagged.wav", 120, 150, tagged);
    Convert(folder / "in.wav", folder / "plain.wav", 120, 150, plain, Pitch::kFollowsTempo,
            Tags::kLeftOut);
    // Two checks are needed: equality with the copy made without tags shows that carrying adds
    // nothing, and the count of two chunks shows that neither copy holds more than its format and
    // audio.
    const Bytes bytes = ReadBytes(folder / "tagged.wav");
    EXPECT_EQ(bytes, ReadBytes(folder / "plain.wav"));
    ASSERT_EQ(Chunks(bytes).size(), 2u);
    EXPECT_EQ(Chunks(bytes)[1].first, "data");
}

// The exact path's audio is untouched; the tags follow the data chunk.
TEST(TagCarrying, TaggedWaveSourcesGiveTheSameAudioWithTheirTagsAfterIt) {
    TemporaryFolder folder;
    const Bytes bare = CanonicalWave(TestFrames(30000));
    WriteBytes(folder / "bare.wav", bare);
    WriteBytes(folder / "tagged.wav", bare);
    // Both sources start from the same bytes and only this one is tagged afterwards, so a
    // difference in the copies' audio could come only from the tags.
    WriteTags(folder / "tagged.wav", {{{"TITLE", {"Nachtzug"}}, {"ARTIST", {"A"}}}, {}});
    RecordingSink first, second;
    Convert(folder / "bare.wav", folder / "bare-out.wav", 120, 150, first);
    Convert(folder / "tagged.wav", folder / "tagged-out.wav", 120, 150, second);

    const auto chunks = Chunks(ReadBytes(folder / "tagged-out.wav"));
    // Format, audio and at least one chunk of tags. The ASSERT also guards the access to chunks[1]
    // below.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].first, "data");
    EXPECT_EQ(chunks[1].second, *ChunkData(ReadBytes(folder / "bare-out.wav"), "data"));
    EXPECT_EQ(TextsOf(folder / "tagged-out.wav", "TITLE"), std::vector<std::string>{"Nachtzug"});
    EXPECT_EQ(TextsOf(folder / "tagged-out.wav", "BPM"), std::vector<std::string>{"150"});
}

// Cue points, loops and region lengths at 1.25 times the speed: every position divided by it;
// a container without such chunks goes without them.
TEST(TagCarrying, WaveMarkersMoveOntoTheNewTimeline) {
    Bytes cue;
    // A cue body is a count and then 24 bytes per point: name, position, the id of the chunk it
    // points into, chunk start, block start, sample offset. The points lie at 0, 10000 and 20000;
    // at 150 / 120 = 1.25 times the speed they must come out at 0, 8000 and 16000.
    Append32(cue, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t v : {i + 1, i * 10000}) Append32(cue, v);
        AppendId(cue, "data");
        for (uint32_t v : {0u, 0u, i * 10000}) Append32(cue, v);
    }
    Bytes smpl;
    // Seven header fields, of which the third is the sample period. It is the length of one sample
    // and not a position, so it must come through undivided while the loop's ends move.
    for (int i = 0; i < 7; ++i) Append32(smpl, i == 2 ? 22676 : 0);
    Append32(smpl, 1);  // one loop
    Append32(smpl, 0);
    // One loop: name 7, type 0, start 5000, end 25000, then fraction and play count. Divided by
    // 1.25 the ends become 4000 and 20000.
    for (uint32_t v : {7u, 0u, 5000u, 25000u, 0u, 0u}) Append32(smpl, v);
    Bytes adtl;
    AppendId(adtl, "adtl");
    // A label refers to its cue point by name and has no position, so its text must arrive
    // unchanged: 4 bytes of name, "Intro" and the closing zero, 10 bytes in all.
    Bytes label;
    Append32(label, 1);
    for (char c : std::string("Intro")) label.push_back(static_cast<unsigned char>(c));
    label.push_back(0);
    // A region belongs to cue point 2 and its second field is a length in samples, which shrinks
    // like a position: 12500 / 1.25 = 10000.
    Bytes region;
    Append32(region, 2);
    Append32(region, 12500);
    for (uint32_t v : {0u, 0u, 0u}) Append32(region, v);
    for (const Bytes& entry : {Chunk("labl", label), Chunk("ltxt", region)})
        adtl.insert(adtl.end(), entry.begin(), entry.end());

    // The markers must move alike whichever way the audio is converted: a 16-bit WAV takes the
    // exact path, an 8-bit one the general path. The trace names the pass that failed.
    for (const bool generalPath : {false, true}) {
        SCOPED_TRACE(generalPath ? "8-bit source, general path" : "exact path");
        TemporaryFolder folder;
        // Both sources hold 30000 stereo frames, so the same markers fit both. 8-bit WAV samples
        // are unsigned with their zero at 0x80, so the general path's source is silence of one
        // byte per sample.
        const Bytes audio = generalPath ? Bytes(30000 * 2, 0x80) : FrameBytes(TestFrames(30000));
        WriteBytes(folder / "in.wav", Riff({Chunk("fmt ", FormatBody(1, 2, generalPath ? 8 : 16)),
                                            Chunk("data", audio), Chunk("cue ", cue),
                                            Chunk("smpl", smpl), Chunk("LIST", adtl)}));
        // The FLAC copy is checked by Convert alone: markers that have no place in the target must
        // not keep the conversion from finishing.
        RecordingSink sink, flacSink;
        Convert(folder / "in.wav", folder / "out.wav", 120, 150, sink);
        Convert(folder / "in.wav", folder / "out.flac", 120, 150, flacSink);

        const Bytes out = ReadBytes(folder / "out.wav");
        // If the chunk is missing, four zero bytes stand in for it: enough for the count to be
        // read as 0, whereupon the ASSERT ends the test before any point is read beyond them.
        const Bytes movedCue = ChunkData(out, "cue ").value_or(Bytes(4, 0));
        ASSERT_EQ(Field(movedCue, 0), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            // Points start after the four-byte count, 24 bytes apart, with the position 4 and the
            // sample offset 20 bytes into each. For the third point the position is read at 8 + 48
            // = 56 and must be 16000.
            EXPECT_EQ(Field(movedCue, 4 + 24 * i), i + 1);      // its name
            EXPECT_EQ(Field(movedCue, 8 + 24 * i), i * 8000);   // its position
            EXPECT_EQ(Field(movedCue, 24 + 24 * i), i * 8000);  // its sample offset
        }
        const Bytes movedLoops = ChunkData(out, "smpl").value_or(Bytes(60, 0));
        EXPECT_EQ(Field(movedLoops, 8), 22676u);  // the sample period stays
        EXPECT_EQ(Field(movedLoops, 36 + 8), 4000u);
        EXPECT_EQ(Field(movedLoops, 36 + 12), 20000u);
        // A WAV file can hold several LIST chunks, tags in an INFO list among them, so the list is
        // found by the type in its first four bytes and not by its id alone.
        std::optional<Bytes> labels;
        for (const auto& [name, data] : Chunks(out))
            if (name == "LIST" && data.size() >= 4 &&
                std::string(data.begin(), data.begin() + 4) == "adtl")
                labels = data;
        ASSERT_TRUE(labels);
        // The region's length lies behind the list type (4 bytes), the whole label entry, and 12
        // bytes of the region's own header and cue name. This holds only while the label keeps its
        // size and comes first, as in the source.
        EXPECT_EQ(Field(*labels, 4 + Chunk("labl", label).size() + 12), 10000u);
        EXPECT_NE(std::string(labels->begin(), labels->end()).find("Intro"), std::string::npos);
    }
}

// Synchronised lyrics and chapters of an MP3 at 1.25 times the speed.
TEST(TagCarrying, TimedId3FramesMoveOntoTheNewTimeline) {
    TemporaryFolder folder;
    const std::string source = folder / "in.mp3";
    WriteTone(source, 2);
    {
        TagLib::MPEG::File file(source.c_str());
        auto* lyrics = new TagLib::ID3v2::SynchronizedLyricsFrame(TagLib::String::UTF8);
        lyrics->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
        TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList lines;
        lines.append({1000, "eins"});
        lines.append({2000, "zwei"});
        lyrics->setSynchedText(lines);
        // Passing true creates the ID3v2 tag if the file has none. The tag takes ownership of
        // added frames, so neither frame is deleted here.
        file.ID3v2Tag(true)->addFrame(lyrics);
        file.ID3v2Tag()->addFrame(
            new TagLib::ID3v2::ChapterFrame("ch1", 500, 1500, 0xFFFFFFFF, 0xFFFFFFFF));
        // The enclosing block ends right after the save, closing the file before the converter
        // opens it.
        ASSERT_TRUE(file.save());
    }
    RecordingSink sink;
    // 125 / 100 is 1.25 again: lyrics at 1000 and 2000 ms belong at 800 and 1600, and the chapter
    // from 500 to 1500 ms at 400 to 1200.
    Convert(source, folder / "out.mp3", 100, 125, sink);

    TagLib::MPEG::File copy((folder / "out.mp3").c_str());
    ASSERT_TRUE(copy.hasID3v2Tag());
    const auto sylt = copy.ID3v2Tag()->frameListMap()["SYLT"];
    // Exactly one frame: a second one left with the old times would fail here, and front() below
    // needs the list not to be empty.
    ASSERT_EQ(sylt.size(), 1u);
    const auto lines =
        dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(sylt.front())->synchedText();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].time, 800u);
    EXPECT_EQ(lines[1].time, 1600u);
    EXPECT_EQ(lines[1].text, "zwei");
    const auto chap = copy.ID3v2Tag()->frameListMap()["CHAP"];
    ASSERT_EQ(chap.size(), 1u);
    const auto* chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(chap.front());
    EXPECT_EQ(chapter->startTime(), 400u);
    EXPECT_EQ(chapter->endTime(), 1200u);
}

// The name becomes the test's name, so it holds letters and digits only. The tag is raw bytes,
// since a tag library would not write such frames.
struct BrokenCase {
    const char* name;
    bool wave;  // the tag in a WAV file's id3 chunk, else at the head of an MP3
    Bytes tag;
};

class BrokenTags : public ::testing::TestWithParam<BrokenCase> {};

// The audio converts; the warning says the tags did not all come along.
TEST_P(BrokenTags, ConvertTheAudioAndWarn) {
    const BrokenCase& c = GetParam();
    TemporaryFolder folder;
    std::string source;
    // A WAV source carries the tag as a chunk after its audio, an MP3 ahead of its audio, so both
    // places where the converter meets an ID3 tag are covered.
    if (c.wave) {
        source = folder / "in.wav";
        WriteBytes(source,
                   Riff({Chunk("fmt ", FormatBody(1, 2, 16)),
                         Chunk("data", FrameBytes(TestFrames(20000))), Chunk("id3 ", c.tag)}));
    } else {
        source = folder / "in.mp3";
        WriteMp3WithHeadTag(source, c.tag);
    }
    RecordingSink sink;
    Convert(source, folder / "out.flac", 120, 150, sink);
    // The warning comes exactly once, and the conversion does not fail for it: Convert has already
    // checked the finish.
    EXPECT_EQ(sink.warnings, std::vector<std::string>{kTagsNotCarried});
    // The size shows that audio was written and not just headers; the BPM below shows that the
    // copy gets its own tempo even when the source's tags are broken.
    EXPECT_GT(std::filesystem::file_size(folder / "out.flac"), 1000u);
    EXPECT_EQ(TextsOf(folder / "out.flac", "BPM"), std::vector<std::string>{"150"});
}

// A sink written before warnings existed: Report and Finished alone.
class TwoOperationSink : public ProgressSink {
public:
    // Overrides these two operations and nothing else, so the class compiles only while
    // ProgressSink gives its warning operation a body. Making that one pure virtual would break
    // such sinks at this point.
    void Report(int64_t) override {}
    void Finished() override { ++finished; }
    int finished = 0;
};

// The warning goes nowhere and the conversion still completes.
TEST(BrokenTags, ASinkWithoutWarningsStillHearsTheFinish) {
    TemporaryFolder folder;
    const std::string source = folder / "in.mp3";
    WriteMp3WithHeadTag(source, Id3Tag(kOverrunningFrame));
    TwoOperationSink sink;
    // Called directly because Convert takes a RecordingSink.
    ConvertWaveTempo(source, folder / "out.flac", 120, 150, sink);
    EXPECT_EQ(sink.finished, 1);
    EXPECT_EQ(TextsOf(folder / "out.flac", "BPM"), std::vector<std::string>{"150"});
}

// The second case is a complete frame but for its id: four id bytes, a size of 1, two flag bytes
// and a body of one byte. So the id alone must bring the warning. The overrunning frame is tried
// in both places a tag can stand.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenTags,
    ::testing::Values(BrokenCase{"FrameRunsPastTheTag", false, Id3Tag(kOverrunningFrame)},
                      BrokenCase{"FrameIdOfNoLetters", false,
                                 Id3Tag({'t', '#', '1', '!', 0, 0, 0, 1, 0, 0, 'x'})},
                      BrokenCase{"WaveId3TagSizeBeyondItsChunk", true, Id3Tag({}, 4000)},
                      BrokenCase{"WaveId3ChunkWithABrokenFrame", true, Id3Tag(kOverrunningFrame)}),
    [](const auto& info) { return info.param.name; });

// The counterpart of BrokenTags: a tag from the same builder without a broken frame brings no
// warning, which ties the warnings there to the broken part. The title "Lied" comes from the
// builder itself.
TEST(TagCarrying, SoundTagsGiveNoWarning) {
    TemporaryFolder folder;
    WriteMp3WithHeadTag(folder / "in.mp3", Id3Tag({}));
    RecordingSink sink;
    Convert(folder / "in.mp3", folder / "out.ogg", 120, 150, sink);
    EXPECT_TRUE(sink.warnings.empty());
    EXPECT_EQ(TextsOf(folder / "out.ogg", "TITLE"), std::vector<std::string>{"Lied"});
}

// A chapter and a table without their IDs are no whole ones: left out, the rest carried.
TEST(TagCarrying, ChaptersWithoutTheirIdsAreLeftOut) {
    // A chapter's start and end time, both 0, and then its two byte offsets with all bits set,
    // which in ID3 means that the times count and not the offsets.
    Bytes times;
    for (int i = 0; i < 16; ++i) times.push_back(i < 8 ? 0 : 0xFF);
    // The size of 17 is one zero byte, the end of an empty element id, and the 16 bytes of times
    // appended next. The frame is thus well formed in its lengths and lacks only its id.
    Bytes chapter = {'C', 'H', 'A', 'P', 0, 0, 0, 17, 0, 0, 0};
    chapter.insert(chapter.end(), times.begin(), times.end());
    // Four bytes of body: the end of an empty id, the flags, a count of one child, and the end of
    // that child's equally empty id.
    const Bytes table = {'C', 'T', 'O', 'C', 0, 0, 0, 4, 0, 0, 0, 0x03, 1, 0};
    Bytes frames = chapter;
    frames.insert(frames.end(), table.begin(), table.end());
    TemporaryFolder folder;
    WriteMp3WithHeadTag(folder / "in.mp3", Id3Tag(frames));
    RecordingSink sink;
    Convert(folder / "in.mp3", folder / "out.mp3", 100, 125, sink);
    TagLib::MPEG::File copy((folder / "out.mp3").c_str());
    ASSERT_TRUE(copy.hasID3v2Tag());
    EXPECT_TRUE(copy.ID3v2Tag()->frameListMap()["CHAP"].isEmpty());
    EXPECT_TRUE(copy.ID3v2Tag()->frameListMap()["CTOC"].isEmpty());
    // The title sits in the same tag as the two frames, so its arrival shows that these were
    // dropped singly and not the tag with them.
    EXPECT_EQ(TextsOf(folder / "out.mp3", "TITLE"), std::vector<std::string>{"Lied"});
}

// The tags do not fit where the audio did: the conversion fails like any failed write.
TEST(TagCarrying, ACopyThatCannotBeTaggedFailsAndKeepsTheOldTarget) {
    TemporaryFolder folder;
    WriteTone(folder / "in.wav");
    WriteTags(folder / "in.wav", FullTags());
    {
        RecordingSink sink;
        // A first run without tags, with otherwise the same settings, measures how many bytes the
        // audio alone takes. Its file is removed afterwards so that the count of names at the end
        // sees just the source and the old target.
        Convert(folder / "in.wav", folder / "measure.mp3", 120, 150, sink, Pitch::kFollowsTempo,
                Tags::kLeftOut);
    }
    const auto audioBytes = std::filesystem::file_size(folder / "measure.mp3");
    std::filesystem::remove(folder / "measure.mp3");
    WriteBytes(folder / "out.mp3", Bytes{'o', 'l', 'd'});
    RecordingSink sink;
    {
        // The audio fits under the limit and 512 bytes more, which is less than FullTags() needs,
        // so the failure falls in the tagging and not in the writing of the audio. The limit ends
        // with this block, before the results are read.
        const FileSizeLimit limit(audioBytes + 512);
        EXPECT_EQ(ErrorMessage([&] {
                      ConvertWaveTempo(folder / "in.wav", folder / "out.mp3", 120, 150, sink);
                  }),
                  "Zu wenig Speicherplatz");
    }
    // A sink must not hear a finish for a copy that failed after its audio was complete.
    EXPECT_EQ(sink.finished, 0);
    EXPECT_EQ(ReadBytes(folder / "out.mp3"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(folder.Names().size(), 2u);  // the source and the old target, no temporary
}

// Leaving the tags out covers the BPM as well: the converter must not add its own tempo to a copy
// that was asked for without tags.
TEST(TagCarrying, LeftOutTheCopyHoldsTheAudioAlone) {
    TemporaryFolder folder;
    WriteTone(folder / "in.flac");
    WriteTags(folder / "in.flac", FullTags());
    RecordingSink sink;
    Convert(folder / "in.flac", folder / "out.flac", 120, 150, sink, Pitch::kFollowsTempo,
            Tags::kLeftOut);
    const TestTags copied = ReadTags(folder / "out.flac");
    EXPECT_EQ(copied.texts.count("TITLE"), 0u);
    EXPECT_EQ(copied.texts.count("BPM"), 0u);
    EXPECT_TRUE(copied.pictures.empty());
}

namespace {

// The peak memory of `work` run in a process of its own, in KiB; the work must succeed.
long PeakKibibytesOf(const std::function<bool()>& work) {
    // Peak memory is counted per process and does not go down again, so each measurement needs a
    // child of its own; in the test process an earlier, larger run would hide a later one.
    const pid_t child = fork();
    if (child == 0) {
        bool done = false;
        // An exception must not leave the child through the test framework, which would then run
        // on in two processes. It is turned into a message and a failing exit status.
        try {
            done = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());  // for the failure's trace
        }
        // Ends the child without running exit handlers or flushing stdio buffers inherited from
        // the parent, whose contents would otherwise be printed twice.
        _exit(done ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // Waits for this one child and gets its own resource usage, where getrusage would add up all
    // children waited for so far.
    wait4(child, &status, 0, &usage);
    // Both conditions are needed, as a child killed by a signal has no exit status to read. An
    // EXPECT, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return usage.ru_maxrss;
}

}  // namespace

// The file with a million empty parts put in where its decoder still finds its audio: chunks
// after a RIFF file's audio (libsndfile seeks the format and audio among a few chunks only),
// application blocks after a FLAC file's stream information.
Bytes WithAMillionEmptyParts(Bytes file, const std::string& ext) {
    Bytes parts;
    for (int i = 0; i < 1000000; ++i) {
        if (ext == ".flac") {
            // A FLAC metadata block: type 2 (application) without the last-block flag, a 24-bit
            // length of 4, and then nothing but the application's id. Like the empty chunk below
            // it takes 8 bytes, so a million parts add 8,000,000 bytes.
            parts.insert(parts.end(), {2, 0, 0, 4});
            AppendId(parts, "tmpl");
        } else {
            AppendId(parts, "junk");
            // A size of zero reads the same in either byte order, so the same chunk serves WAV and
            // AIFF.
            Append32(parts, 0);
        }
    }
    if (ext == ".flac") {
        // Past "fLaC", the block header and the 34 bytes of stream information, which must stay
        // the first block. Other blocks have to follow it, as they do in a tagged file: were it
        // flagged as the last, the parts would be taken for audio.
        file.insert(file.begin() + 4 + 4 + 34, parts.begin(), parts.end());
        return file;
    }
    // AIFF keeps its sizes big-endian, WAV little-endian; apart from that and the audio chunk's id
    // the two are walked alike.
    const bool bigEndian = ext == ".aiff";
    const auto sizeAt = [&](std::size_t at) {
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= file[at + i] << (bigEndian ? 24 - 8 * i : 8 * i);
        return size;
    };
    std::size_t at = 12;
    // The id starts empty, so at least one chunk is read. The step past a chunk comes before the
    // test of its id, so the loop ends with the position just behind the audio and its pad byte.
    // The file must hold an audio chunk.
    for (std::string id; id != "data" && id != "SSND";) {
        id.assign(file.begin() + at, file.begin() + at + 4);
        at += 8 + sizeAt(at + 4) + sizeAt(at + 4) % 2;
    }
    file.insert(file.begin() + at, parts.begin(), parts.end());
    // The outer size counts everything after the first eight bytes and has to grow with the
    // inserted parts, or a reader would take the file to end where it did before. Each assignment
    // keeps the lowest byte of the shifted value.
    const uint32_t size = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = size >> (bigEndian ? 24 - 8 * i : 8 * i);
    return file;
}

// A file of a million empty chunks or blocks among its tags (a broken or hostile writer's): the
// tags come through as from the same file without them, within a few MB.
TEST(TagCarrying, AMillionEmptyPartsAreWalkedWithinBounds) {
    for (const std::string ext : {".wav", ".aiff", ".flac"}) {
        SCOPED_TRACE(ext);
        TemporaryFolder folder;
        WriteTone(folder / ("plain" + ext));
        WriteTags(folder / ("plain" + ext), FullTags());
        Bytes plainBytes = ReadBytes(folder / ("plain" + ext));
        // One cue point at 10000, appended to the end of the file. The crowd is put in directly
        // after the audio, so the converter reaches this marker only by walking past all of it.
        // The plain file is rewritten with the same marker to keep the two comparable.
        if (ext == ".wav") {  // a marker after the crowd
            Bytes cue;
            for (uint32_t v : {1u, 1u, 10000u}) Append32(cue, v);
            AppendId(cue, "data");
            for (uint32_t v : {0u, 0u, 10000u}) Append32(cue, v);
            const Bytes chunk = Chunk("cue ", cue);
            plainBytes.insert(plainBytes.end(), chunk.begin(), chunk.end());
            // The appended chunk must be counted in the RIFF size, or it would lie outside the
            // file as its header describes it.
            Put32At(plainBytes, 4, static_cast<uint32_t>(plainBytes.size() - 8));
            WriteBytes(folder / ("plain" + ext), plainBytes);
        }
        WriteBytes(folder / ("crowded" + ext), WithAMillionEmptyParts(plainBytes, ext));

        // The 16384 KiB allowed over the plain run are about 16.8 bytes for each of the million
        // parts, so keeping a larger record per part would show.
        std::map<std::string, long> peak;
        for (const std::string name : {"plain", "crowded"}) {
            // Runs in the child, where a failed EXPECT would be lost to the parent; so the outcome
            // is returned as a bool. The copies are files and can be read by the parent
            // afterwards: the FLAC for texts and pictures, the WAV for the cue chunk.
            peak[name] = PeakKibibytesOf([&] {
                RecordingSink flacSink, waveSink;
                ConvertWaveTempo(folder / (name + ext), folder / (name + ".out.flac"), 120, 150,
                                 flacSink);
                ConvertWaveTempo(folder / (name + ext), folder / (name + ".out.wav"), 120, 150,
                                 waveSink);
                return flacSink.finished == 1 && waveSink.finished == 1 &&
                       flacSink.warnings.empty() && waveSink.warnings.empty();
            });
            EXPECT_EQ(TextsOf(folder / (name + ".out.flac"), "BPM"),
                      std::vector<std::string>{"150"});
        }
        // A few MB: the sanitizers' allocators keep what is freed a while.
        EXPECT_LE(peak["crowded"], peak["plain"] + 16384);
        const TestTags plain = ReadTags(folder / "plain.out.flac");
        const TestTags crowdedTags = ReadTags(folder / "crowded.out.flac");
        EXPECT_EQ(crowdedTags.texts, plain.texts);
        EXPECT_EQ(crowdedTags.pictures.size(), plain.pictures.size());
        EXPECT_EQ(TextsOf(folder / "crowded.out.flac", "TITLE"),
                  std::vector<std::string>{"Nachtzug"});
        // Returns an optional, and two missing chunks compare equal. That is right for the AIFF
        // and FLAC sources, which were given no marker; for WAV the extra check below demands that
        // there is one.
        const auto cueOf = [&](const std::string& name) {
            return ChunkData(ReadBytes(folder / (name + ".out.wav")), "cue ");
        };
        EXPECT_EQ(cueOf("crowded"), cueOf("plain"));
        if (ext == ".wav") {
            EXPECT_TRUE(cueOf("plain"));
        }
    }
}

namespace {

const std::string kFfmpeg = "/usr/bin/ffmpeg";
// MP4 files hold free texts under a key of this prefix and the field's name.
const std::string kItunesItem = "----:com.apple.iTunes:";

// A song's place in its album and its loudness, as metaflac and the ReplayGain scanners write
// them into Vorbis comments, and a field of the DJ's own.
const std::map<std::string, std::vector<std::string>> kPlaceAndLoudness = {
    {"TRACKNUMBER", {"4"}},
    {"TRACKTOTAL", {"10"}},
    {"DISCNUMBER", {"2"}},
    {"DISCTOTAL", {"3"}},
    {"REPLAYGAIN_TRACK_GAIN", {"-6.48 dB"}},
    {"REPLAYGAIN_TRACK_PEAK", {"0.987654"}},
    {"REPLAYGAIN_ALBUM_GAIN", {"-7.02 dB"}},
    {"DJ_CRATE", {"Warm-up"}}};

// The texts beyond the numbers, as every container holds them apart from MP4's own atoms.
const char* const kUserTexts[] = {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK",
                                  "REPLAYGAIN_ALBUM_GAIN", "DJ_CRATE"};
// Both taggers' names for the totals. Once a total is joined to its number, none of these may
// remain as a field of its own.
const char* const kTotalFields[] = {"TRACKTOTAL", "DISCTOTAL", "TOTALTRACKS", "TOTALDISCS"};

// Makes names comparable whatever case a container or ffprobe gives them. The cast to unsigned
// char is required, as tolower is undefined for negative values, which a char above 127 may have.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A one-second AAC song in M4A, made by ffmpeg as other programs make them.
void WriteM4aTone(const std::string& path) {
    // The tone is first written as a WAV beside the target and removed once encoded, so that a
    // test folder holds just the M4A.
    const std::string wave = path + ".wav";
    WriteTone(wave);
    if (RunProgram(kFfmpeg, {"-v", "error", "-y", "-i", wave, "-c:a", "aac", path}).status != 0)
        throw std::runtime_error("test file not made: " + path);
    std::filesystem::remove(wave);
}

// All four hold the same facts, track 4 of 10 and disc 2 of 3 with the same loudness, so one set
// of expectations serves every source.
enum class Tagger {
    kVorbisComments,   // FLAC with TRACKTOTAL and DISCTOTAL
    kOtherTotalNames,  // FLAC with TOTALTRACKS and TOTALDISCS
    kId3,              // MP3 with TRCK 4/10, TPOS 2/3 and TXXX frames
    kItunes,           // M4A with trkn, disk and freeform items
};

// The source as its tagger leaves it, titled "Nachtzug", at 120 BPM.
std::string TaggedSource(const TemporaryFolder& folder, Tagger tagger) {
    TestTags tags{{{"TITLE", {"Nachtzug"}}, {"BPM", {"120"}}}, {}};
    tags.texts.insert(kPlaceAndLoudness.begin(), kPlaceAndLoudness.end());
    switch (tagger) {
        case Tagger::kVorbisComments:
            WriteTone(folder / "in.flac");
            WriteTags(folder / "in.flac", tags);
            return folder / "in.flac";
        case Tagger::kOtherTotalNames:
            // The totals are copied to the other names before the usual ones are erased, so the
            // file holds each total once.
            tags.texts["TOTALTRACKS"] = tags.texts.at("TRACKTOTAL");
            tags.texts["TOTALDISCS"] = tags.texts.at("DISCTOTAL");
            tags.texts.erase("TRACKTOTAL");
            tags.texts.erase("DISCTOTAL");
            WriteTone(folder / "in.flac");
            WriteTags(folder / "in.flac", tags);
            return folder / "in.flac";
        case Tagger::kId3:
            // ID3 writes number and total in one text, so the separate totals are erased; left in,
            // they would become TXXX frames beside it.
            tags.texts["TRACKNUMBER"] = {"4/10"};
            tags.texts["DISCNUMBER"] = {"2/3"};
            tags.texts.erase("TRACKTOTAL");
            tags.texts.erase("DISCTOTAL");
            WriteTone(folder / "in.mp3");
            WriteTags(folder / "in.mp3", tags);
            return folder / "in.mp3";
        // Leaves the switch for the code below, which sets the items one by one: MP4 stores the
        // numbers as pairs of integers, and the spelling of the freeform names matters to the
        // test.
        case Tagger::kItunes:
            break;
    }
    const std::string path = folder / "in.m4a";
    WriteM4aTone(path);
    TagLib::MP4::File file(path.c_str());
    TagLib::MP4::Tag& tag = *file.tag();
    tag.setItem("\251nam", TagLib::StringList("Nachtzug"));
    tag.setItem("tmpo", TagLib::MP4::Item(120));
    tag.setItem("trkn", TagLib::MP4::Item(4, 10));
    tag.setItem("disk", TagLib::MP4::Item(2, 3));
    // foobar2000's spelling of ReplayGain, and iTunes' gapless data, which is the source's alone
    for (const std::string name : kUserTexts)
        tag.setItem(kItunesItem + (name.rfind("REPLAYGAIN", 0) == 0 ? Lower(name) : name),
                    TagLib::StringList(kPlaceAndLoudness.at(name).front()));
    tag.setItem(kItunesItem + "iTunSMPB",
                TagLib::StringList(" 00000000 00000840 000001C0 000000000000BB80"));
    if (!file.save()) throw std::runtime_error("test file not tagged: " + path);
    return path;
}

// What ffprobe reads of a file's tags, its own names in small letters.
std::map<std::string, std::string> Probed(const std::string& path) {
    // Both levels are asked for, because ffprobe reports an Ogg file's tags with its stream and
    // those of the other containers with the format.
    const ProgramRun run =
        RunProgram("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format_tags:stream_tags",
                                        "-of", "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> tags;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may hold others. "TAG:track=4/10" has it at
        // 9, which gives the name from 4 over 5 characters, "track", and the value "4/10".
        const auto equals = line.find('=');
        if (line.rfind("TAG:", 0) != 0 || equals == std::string::npos) continue;
        tags[Lower(line.substr(4, equals - 4))] = line.substr(equals + 1);
    }
    return tags;
}

// The copy's texts as ffprobe reads them, the totals with their numbers.
void ExpectProbedPlaceAndLoudness(const std::string& path) {
    const std::map<std::string, std::string> probed = Probed(path);
    // A missing key is compared as "(none)", so the failure says so instead of showing an empty
    // value.
    const auto expect = [&](const std::string& key, const std::string& value) {
        const auto found = probed.find(key);
        EXPECT_EQ(found == probed.end() ? "(none)" : found->second, value) << key;
    };
    expect("title", "Nachtzug");
    for (const char* name : kUserTexts) expect(Lower(name), kPlaceAndLoudness.at(name).front());
    expect("track", "4/10");
    expect("disc", "2/3");
    for (const char* total : kTotalFields) EXPECT_EQ(probed.count(Lower(total)), 0u) << total;
    // Searched within the key and not compared with it, so a name with a prefix is found as well.
    // The gapless data describes the source's encoding and must not come along.
    for (const auto& [key, value] : probed) EXPECT_EQ(key.find("itunsmpb"), std::string::npos);
}

// The same as TagLib reads it: MP4's number pairs and freeform items, ID3's frames, Vorbis
// comments' fields (an M4A's totals with their numbers, as they always came).
void ExpectPlaceAndLoudnessInTagLib(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext == ".m4a") {
        // Passing false skips the audio properties, as only the tags are looked at.
        TagLib::MP4::File file(path.c_str(), false);
        ASSERT_TRUE(file.isValid());
        const TagLib::MP4::Tag& tag = *file.tag();
        EXPECT_EQ(tag.item("trkn").toIntPair().first, 4);
        EXPECT_EQ(tag.item("trkn").toIntPair().second, 10);
        EXPECT_EQ(tag.item("disk").toIntPair().first, 2);
        EXPECT_EQ(tag.item("disk").toIntPair().second, 3);
        EXPECT_EQ(tag.item("tmpo").toInt(), 150);
        // Items are looked up by their exact key, so these must carry the upper-case names even
        // where the M4A source spelled its ReplayGain in small letters.
        for (const char* name : kUserTexts)
            EXPECT_EQ(tag.item(kItunesItem + name).toStringList(),
                      TagLib::StringList(kPlaceAndLoudness.at(name).front()))
                << name;
        // Keys are raised to upper case first, so a total or the gapless data is found in any
        // spelling.
        for (const auto& [key, item] : tag.itemMap()) {
            const std::string name = key.upper().to8Bit(true);
            for (const char* total : kTotalFields)
                EXPECT_NE(name, "----:COM.APPLE.ITUNES:" + std::string(total));
            EXPECT_EQ(name.find("ITUNSMPB"), std::string::npos) << name;
        }
        return;
    }
    const TestTags copied = ReadTags(path);
    const auto texts = [&](const std::string& key) {
        const auto found = copied.texts.find(key);
        return found == copied.texts.end() ? std::vector<std::string>{} : found->second;
    };
    for (const char* name : kUserTexts) EXPECT_EQ(texts(name), kPlaceAndLoudness.at(name)) << name;
    EXPECT_EQ(texts("ITUNSMPB"), std::vector<std::string>{});
    EXPECT_EQ(texts("TRACKNUMBER"), std::vector<std::string>{"4/10"});
    EXPECT_EQ(texts("DISCNUMBER"), std::vector<std::string>{"2/3"});
    for (const char* total : kTotalFields) EXPECT_EQ(texts(total), std::vector<std::string>{});
    // Looks at the frames themselves, since a merged text would not show whether the number came
    // from one frame or from two.
    if (ext == ".mp3") {
        TagLib::MPEG::File file(path.c_str(), false);
        ASSERT_TRUE(file.hasID3v2Tag());
        const auto frames = file.ID3v2Tag()->frameListMap();
        ASSERT_EQ(frames["TRCK"].size(), 1u);
        EXPECT_EQ(frames["TRCK"].front()->toString(), "4/10");
        ASSERT_EQ(frames["TPOS"].size(), 1u);
        EXPECT_EQ(frames["TPOS"].front()->toString(), "2/3");
    }
}

struct PlaceCase {
    const char* name;
    Tagger tagger;
    const char* target;
};

// GoogleTest prints a parameter through this function; without it, it would print the bytes of the
// struct, pointers included, which change from run to run. It has to stand in the type's own
// namespace to be found.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class PlaceAndLoudness : public ::testing::TestWithParam<PlaceCase> {};

// Totals, ReplayGain and a field of the user's own arrive as each target's readers expect them,
// whichever tagger's way the source holds them in.
TEST_P(PlaceAndLoudness, ArriveAsTheTargetsReadersExpect) {
    const PlaceCase& c = GetParam();
    TemporaryFolder folder;
    const std::string source = TaggedSource(folder, c.tagger);
    const std::string target = folder / (std::string("out") + c.target);
    RecordingSink sink;
    Convert(source, target, 120, 150, sink);
    EXPECT_TRUE(sink.warnings.empty());
    // Two independent readers check the copy, so a form that just one of them understands does not
    // pass.
    ExpectProbedPlaceAndLoudness(target);
    ExpectPlaceAndLoudnessInTagLib(target);
}

// All four taggers' sources go to M4A, the M4A source also to FLAC, Ogg and MP3, and both FLAC
// spellings of the totals to MP3.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceAndLoudness,
    ::testing::Values(PlaceCase{"FlacToM4a", Tagger::kVorbisComments, ".m4a"},
                      PlaceCase{"FlacWithOtherTotalNamesToM4a", Tagger::kOtherTotalNames, ".m4a"},
                      PlaceCase{"Mp3ToM4a", Tagger::kId3, ".m4a"},
                      PlaceCase{"M4aToM4a", Tagger::kItunes, ".m4a"},
                      PlaceCase{"M4aToFlac", Tagger::kItunes, ".flac"},
                      PlaceCase{"M4aToOgg", Tagger::kItunes, ".ogg"},
                      PlaceCase{"M4aToMp3", Tagger::kItunes, ".mp3"},
                      PlaceCase{"FlacToMp3", Tagger::kVorbisComments, ".mp3"},
                      PlaceCase{"FlacWithOtherTotalNamesToMp3", Tagger::kOtherTotalNames, ".mp3"}),
    [](const auto& info) { return info.param.name; });

// Through an M4A copy and back, a FLAC's texts are what they were, field for field, the totals
// now with their numbers.
TEST(TagCarrying, FlacTextsComeBackFromAnM4aCopy) {
    TemporaryFolder folder;
    TestTags tags = FullTags();
    // insert leaves existing keys as they are, so FullTags() must lose its own numbers before
    // those of kPlaceAndLoudness can take their place.
    tags.texts.erase("TRACKNUMBER");
    tags.texts.erase("DISCNUMBER");
    tags.texts.insert(kPlaceAndLoudness.begin(), kPlaceAndLoudness.end());
    tags.texts["BPM"] = {"120"};
    WriteTone(folder / "in.flac");
    WriteTags(folder / "in.flac", tags);
    RecordingSink there, back;
    Convert(folder / "in.flac", folder / "copy.m4a", 120, 150, there);
    // The second conversion goes back from 150 to 120, so the BPM tag ends as it began and needs
    // no correction in the expected texts.
    Convert(folder / "copy.m4a", folder / "back.flac", 150, 120, back);
    // Taken from the tagged file and not from the map written to it, so both sides have passed
    // through the same reader. Comparing whole maps also catches fields that the way through M4A
    // added.
    std::map<std::string, std::vector<std::string>> expected = ReadTags(folder / "in.flac").texts;
    expected["TRACKNUMBER"] = {"4/10"};
    expected["DISCNUMBER"] = {"2/3"};
    expected.erase("TRACKTOTAL");
    expected.erase("DISCTOTAL");
    EXPECT_EQ(ReadTags(folder / "back.flac").texts, expected);
}

// The FLAC source's texts; its MP3 copy's TRCK ("" for none), the total kept as a text of its
// own in both copies ("" for none) and the M4A copy's trkn ({0, 0} for none).
struct TotalCase {
    const char* name;
    std::map<std::string, std::vector<std::string>> texts;
    const char* trck;
    const char* totalText;
    std::pair<int, int> trkn;
};

void PrintTo(const TotalCase& c, std::ostream* out) { *out << c.name; }

class TrackTotals : public ::testing::TestWithParam<TotalCase> {};

// A total joins its number where both are whole numbers; any other stays a text of its own.
TEST_P(TrackTotals, JoinTheirNumberInId3AndMp4) {
    const TotalCase& c = GetParam();
    TemporaryFolder folder;
    WriteTone(folder / "in.flac");
    WriteTags(folder / "in.flac", {c.texts, {}});
    RecordingSink mp3Sink, m4aSink;
    Convert(folder / "in.flac", folder / "out.mp3", 120, 150, mp3Sink);
    Convert(folder / "in.flac", folder / "out.m4a", 120, 150, m4aSink);

    TagLib::MPEG::File mp3((folder / "out.mp3").c_str(), false);
    ASSERT_TRUE(mp3.hasID3v2Tag());
    const auto trck = mp3.ID3v2Tag()->frameListMap()["TRCK"];
    // A copy without the frame compares as an empty text, which is what the case gives for none.
    EXPECT_EQ(trck.isEmpty() ? "" : trck.front()->toString().to8Bit(true), c.trck);
    // An empty text in the case means that no total is kept, so the expected list is empty and not
    // a list of one empty string.
    const std::vector<std::string> total =
        *c.totalText ? std::vector<std::string>{c.totalText} : std::vector<std::string>{};
    EXPECT_EQ(TextsOf(folder / "out.mp3", "TRACKTOTAL"), total);
    EXPECT_EQ(TextsOf(folder / "out.mp3", "TOTALTRACKS"), std::vector<std::string>{});

    TagLib::MP4::File m4a((folder / "out.m4a").c_str(), false);
    ASSERT_TRUE(m4a.isValid());
    const TagLib::MP4::Tag& tag = *m4a.tag();
    // The atom must be there exactly when the case expects a pair: a total without a number makes
    // none, while a number without a usable total makes one with 0 in second place.
    ASSERT_EQ(tag.contains("trkn"), c.trkn != std::pair(0, 0));
    if (tag.contains("trkn")) {
        EXPECT_EQ(tag.item("trkn").toIntPair().first, c.trkn.first);
        EXPECT_EQ(tag.item("trkn").toIntPair().second, c.trkn.second);
    }
    // A missing item gives an empty list and so an empty text, which lets one comparison serve the
    // cases with and without a kept total.
    EXPECT_EQ(tag.item(kItunesItem + "TRACKTOTAL").toStringList().toString().to8Bit(true),
              c.totalText);
}

// Leading zeros survive in the ID3 text ("04/010") but not in MP4's integers (4 and 10). "zehn" is
// no whole number, so it stays a text of its own and the number goes alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackTotals,
    ::testing::Values(TotalCase{"NumberAndTotal",
                                {{"TRACKNUMBER", {"4"}}, {"TRACKTOTAL", {"10"}}},
                                "4/10",
                                "",
                                {4, 10}},
                      TotalCase{"OtherTaggersName",
                                {{"TRACKNUMBER", {"4"}}, {"TOTALTRACKS", {"10"}}},
                                "4/10",
                                "",
                                {4, 10}},
                      TotalCase{"LeadingZeros",
                                {{"TRACKNUMBER", {"04"}}, {"TRACKTOTAL", {"010"}}},
                                "04/010",
                                "",
                                {4, 10}},
                      TotalCase{
                          "NumberWithItsTotal", {{"TRACKNUMBER", {"3/12"}}}, "3/12", "", {3, 12}},
                      TotalCase{"TotalAlone", {{"TRACKTOTAL", {"10"}}}, "", "10", {0, 0}},
                      TotalCase{"TotalNotANumber",
                                {{"TRACKNUMBER", {"4"}}, {"TRACKTOTAL", {"zehn"}}},
                                "4",
                                "zehn",
                                {4, 0}}),
    [](const auto& info) { return info.param.name; });
