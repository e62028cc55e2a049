// tempolot-convert --tag-bpm as its users run it: each file's tempo into its own BPM tag, one line
// per file, the audio packets and the other tags as they were, what already has a BPM left alone,
// the dry run, unsure and unreadable files, folders walked, read-only, hard-linked and linked
// files, a stop midway, and GNU parallel running it file by file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/DriftingSong.h"
#include "tests/support/HeldReads.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SignalWhenHeld.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

namespace fs = std::filesystem;
const std::string kProgram = TEMPOLOT_CONVERT;

std::string Probed(const std::string& path) {
    std::string out = RunProgram("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format_tags",
                                                      "-of", "default=noprint_wrappers=1", path})
                          .out;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
std::string AudioPackets(const std::string& path) {
    return RunProgram("/usr/bin/ffmpeg",
                      {"-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"})
        .out;
}

class TagBpmCommand : public testing::Test {
protected:
    TagBpmCommand() {
        // A steady 124 BPM with its bass line, and what FFmpeg makes of it, titled and with a
        // cover.
        WriteSound(folder / "song.wav", MakeSong({.bpm = 124, .seconds = 30, .bass = true}));
        RunProgram("/usr/bin/ffmpeg",
                   {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=32x32:d=1",
                    "-frames:v", "1", folder / "cover.png"});
        for (const char* name : {"song.mp3", "song.flac"})
            RunProgram("/usr/bin/ffmpeg",
                       {"-v", "error", "-y", "-i", folder / "song.wav", "-i", folder / "cover.png",
                        "-map", "0:a", "-map", "1:v", "-disposition:v", "attached_pic", "-metadata",
                        "title=Nachtzug", folder / name});
    }

    // The song's cover as FFmpeg finds it, its checksum.
    static std::string Cover(const std::string& path) {
        return RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-c",
                                              "copy", "-f", "md5", "-"})
            .out;
    }

    ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), "--tag-bpm");
        return RunProgram(kProgram, std::move(args), "", folder.path().string());
    }

    TemporaryFolder folder;
};

TEST_F(TagBpmCommand, WritesEachFilesTempoIntoItsOwnTagAndASecondRunLeavesThem) {
    const std::string mp3Packets = AudioPackets(folder / "song.mp3");
    const std::string flacPackets = AudioPackets(folder / "song.flac");
    const std::string mp3Cover = Cover(folder / "song.mp3"),
                      flacCover = Cover(folder / "song.flac");
    ASSERT_FALSE(mp3Cover.empty());
    const ProgramRun run = Run({"-q", "song.mp3", "song.flac", "song.wav"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The lines in any order under -j, each whole.
    EXPECT_NE(run.out.find("song.mp3\t\t124\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("song.wav\t\t124\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("song.flac\t\t124"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("3 geschrieben, 0 belassen, 0 abgelehnt (0 unsicher)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(Probed(folder / "song.mp3").find("tbpm=124\n"), std::string::npos);
    EXPECT_NE(Probed(folder / "song.mp3").find("title=nachtzug"), std::string::npos);
    EXPECT_NE(Probed(folder / "song.flac").find("bpm=124"), std::string::npos);
    EXPECT_EQ(AudioPackets(folder / "song.mp3"), mp3Packets);
    EXPECT_EQ(AudioPackets(folder / "song.flac"), flacPackets);
    EXPECT_EQ(Cover(folder / "song.mp3"), mp3Cover);
    EXPECT_EQ(Cover(folder / "song.flac"), flacCover);

    // Again: nothing but the skipping, not a byte written.
    const auto changed = fs::last_write_time(folder / "song.mp3");
    const ProgramRun again = Run({"-q", "song.mp3", "song.flac", "song.wav"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("song.mp3\t124\t\tbelassen"), std::string::npos) << again.out;
    EXPECT_NE(again.err.find("0 geschrieben, 3 belassen, 0 abgelehnt"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(folder / "song.mp3"), changed);

    // -f replaces the field; there is still one.
    ASSERT_EQ(Run({"-q", "-f", "song.mp3"}).status, 0);
    const std::string probed = Probed(folder / "song.mp3");
    EXPECT_EQ(probed.find("tbpm="), probed.rfind("tbpm=")) << probed;
}

TEST_F(TagBpmCommand, ADryRunSaysWhatItWouldWriteAndWritesNothing) {
    const Bytes before = ReadBytes(folder / "song.mp3");
    const ProgramRun run = Run({"-q", "--dry-run", "song.mp3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "song.mp3\t\t124\n");
    EXPECT_EQ(ReadBytes(folder / "song.mp3"), before);
    EXPECT_NE(run.err.find("1 würden geschrieben"), std::string::npos) << run.err;
}

// Noise has no tempo, a file named as audio that is none cannot be read: each is said, left as
// it was, and the exit status says so; a folder's other files are skipped without a word.
TEST_F(TagBpmCommand, FoldersAreWalkedAndWhatCannotBeTaggedIsSaid) {
    const fs::path set = folder.path() / "set";
    fs::create_directories(set / "deeper");
    fs::copy_file(folder / "song.mp3", set / "deeper" / "a.mp3");
    Sound noise{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, {}};
    std::mt19937 random(3);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    for (int i = 0; i < 44100 * 20; ++i) noise.samples.push_back(sample(random));
    WriteSound(set / "noise.wav", noise);
    WriteBytes(set / "broken.mp3", Bytes(4000, 0x55));
    WriteBytes(set / "notes.txt", Bytes(10, 'a'));
    fs::create_directory_symlink(folder.path(), set / "loop");  // not followed
    const Bytes noiseBefore = ReadBytes(set / "noise.wav");

    const ProgramRun folderAlone = Run({"-q", "set"});
    EXPECT_EQ(folderAlone.status, 1);
    EXPECT_NE(folderAlone.err.find("set: Das ist ein Ordner; -r durchsucht ihn"), std::string::npos)
        << folderAlone.err;

    const ProgramRun run = Run({"-q", "-r", "set"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("set/deeper/a.mp3\t\t124\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("set/noise.wav: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("set/broken.mp3: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("notes.txt"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("loop/"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("1 geschrieben, 0 belassen, 2 abgelehnt (0 unsicher)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(set / "noise.wav"), noiseBefore);
}

// A song whose tempo wanders from 120 to 133 BPM has no one tempo to tag: it is left, and the
// line and the summary say it is unsure.
TEST_F(TagBpmCommand, AnUnsureTempoIsNotWritten) {
    const Drift drift{0.5, 0.45, 60, 0.002, 0.8, 5};
    WriteSound(folder / "wandering.wav", DriftingSong(DriftingBeats(drift)));
    const Bytes before = ReadBytes(folder / "wandering.wav");
    const ProgramRun run = Run({"-q", "wandering.wav"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("wandering.wav\t\t\tabgelehnt: Das Tempo ist unsicher"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("0 geschrieben, 0 belassen, 1 abgelehnt (1 unsicher)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(folder / "wandering.wav"), before);
}

// A read-only file or folder is left; a file with two names gets its tag in place where it fits the
// room the old one took (the FLAC's padding), so that both names show it, and is left where it does
// not (an MP3 without a tag); a symbolic link is written through and stays a link.
TEST_F(TagBpmCommand, ReadOnlyHardLinkedAndLinkedFiles) {
    fs::copy_file(folder / "song.mp3", folder / "locked.mp3");
    fs::permissions(folder / "locked.mp3", fs::perms::owner_read | fs::perms::group_read);
    fs::create_hard_link(folder / "song.flac", folder / "other.flac");
    fs::create_hard_link(folder / "song.mp3", folder / "other.mp3");
    fs::copy_file(folder / "song.wav", folder / "real.wav");
    fs::create_symlink("real.wav", folder / "link.wav");
    const Bytes mp3 = ReadBytes(folder / "song.mp3");

    const ProgramRun run = Run({"-q", "locked.mp3", "song.flac", "song.mp3", "link.wav"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("locked.mp3: Die Datei ist schreibgeschützt"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("song.mp3: Die Datei hat mehrere Namen"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(folder / "song.mp3"), mp3);
    EXPECT_NE(Probed(folder / "other.flac").find("bpm=124"), std::string::npos);
    EXPECT_TRUE(fs::equivalent(folder / "song.flac", folder / "other.flac"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.wav"));
    EXPECT_NE(run.out.find("link.wav\t\t124\n"), std::string::npos) << run.out;
    // A read-only folder keeps its files as they are.
    fs::create_directory(folder / "locked");
    fs::copy_file(folder / "song.wav", folder.path() / "locked" / "song.wav");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const Bytes wav = ReadBytes(folder.path() / "locked" / "song.wav");
    const ProgramRun inLocked = Run({"-q", "locked/song.wav"});
    fs::permissions(folder / "locked", fs::perms::owner_all);
    EXPECT_EQ(inLocked.status, 1);
    EXPECT_NE(inLocked.err.find("Der Ordner der Datei ist schreibgeschützt"), std::string::npos)
        << inLocked.err;
    EXPECT_EQ(ReadBytes(folder.path() / "locked" / "song.wav"), wav);
    const ProgramRun read = RunProgram(kProgram, {"--tag-bpm", "--dry-run", "-q", "real.wav"}, "",
                                       folder.path().string());
    EXPECT_NE(read.out.find("real.wav\t124\t"), std::string::npos) << read.out;
}

// Stopped while it detects: the file as it was, no temporary.
TEST_F(TagBpmCommand, AStopMidwayLeavesTheFileAsItWas) {
    const Bytes before = ReadBytes(folder / "song.flac");
    const HeldReads held(folder / "song.flac",
                         static_cast<off_t>(fs::file_size(folder / "song.flac") / 2));
    SignalWhenHeld stop(held, SIGTERM, [] { return true; });
    const ProgramRun run = RunProgram(kProgram, {"--tag-bpm", "-q", "song.flac"}, "",
                                      folder.path().string(), std::ref(stop));
    ASSERT_TRUE(stop.signalled()) << run.err;
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(ReadBytes(folder / "song.flac"), before);
    for (const std::string& name : folder.Names())
        EXPECT_EQ(name.find(".song.flac."), std::string::npos) << "temporary left: " << name;
}

// A catalogue cut into tasks for a job runner: GNU parallel, one file per task.
TEST_F(TagBpmCommand, UnderGnuParallelEachFilesLineIsWhole) {
    ASSERT_TRUE(fs::exists("/usr/bin/parallel")) << "scripts/setup installs GNU parallel";
    std::vector<std::string> names;
    for (const char* name : {"s0.mp3", "s1.mp3", "s2.mp3", "s3.mp3", "s4.mp3", "s5.mp3"}) {
        fs::copy_file(folder / "song.mp3", folder / name);
        names.emplace_back(name);
    }
    std::vector<std::string> args = {"--will-cite", "-j", "3", kProgram, "--tag-bpm", "-q", ":::"};
    args.insert(args.end(), names.begin(), names.end());
    const ProgramRun run = RunProgram("/usr/bin/parallel", args, "", folder.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : names)
        EXPECT_NE(run.out.find(name + "\t\t124\n"), std::string::npos) << run.out;
    // A second pass over the same files only skips.
    const ProgramRun again = RunProgram("/usr/bin/parallel", args, "", folder.path().string());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out.find("\t\t124\n"), std::string::npos) << again.out;
}

}  // namespace
