// tempolot-convert --tag-bpm as its users run it: each file's tempo into its own BPM tag, one line
// per file, the audio packets and the other tags as they were, what already has a BPM left alone,
// the dry run and its verdicts, unsure and unreadable files, folders walked, read-only,
// immutable, hard-linked and linked files, extended attributes and owners kept, another program's
// change meanwhile, a full disk, a stop midway, and GNU parallel running it file by file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/DriftingSong.h"
#include "tests/support/FileSizeLimit.h"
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
    EXPECT_EQ(folderAlone.out, "set\t\t\tabgelehnt: Das ist ein Ordner; -r durchsucht ihn\n");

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

std::string Attribute(const std::string& path, const std::string& name) {
    char value[256];
    const ssize_t size = getxattr(path.c_str(), name.c_str(), value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// The desktop's tags and rating, a download's origin, the owner, group and mode: all stay.
TEST_F(TagBpmCommand, WhatIsNotTheTagIsKept) {
    const std::string song = folder / "song.mp3";
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"user.xdg.tags", "Tanz,Abend"},
        {"user.baloo.rating", "8"},
        {"user.xdg.origin.url", "https://example.org/nachtzug.mp3"}};
    for (const auto& [name, value] : attributes) {
        if (setxattr(song.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    ASSERT_EQ(chmod(song.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(song.c_str(), 1234, 2345), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(song.c_str(), &before), 0);

    const ProgramRun run = Run({"-q", "song.mp3"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(Probed(song).find("tbpm=124"), std::string::npos);
    struct stat after {};
    ASSERT_EQ(stat(song.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file, made beside the old one
    for (const auto& [name, value] : attributes) EXPECT_EQ(Attribute(song, name), value) << name;
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

// A music folder shared by a group: another member's song becomes no one else's. Where the tag
// fits (the FLAC's padding) it is written in place; where it does not, the file is left.
TEST_F(TagBpmCommand, AGroupMembersRunKeepsAnotherUsersFileTheirs) {
    if (geteuid() != 0) GTEST_SKIP() << "takes root, to run the program as another user";
    ASSERT_TRUE(fs::exists("/usr/bin/setpriv"));
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    for (const char* name : {"song.flac", "song.mp3"}) fs::copy_file(folder / name, shared / name);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(chown(shared.c_str(), 1001, 2000), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
    for (const char* name : {"song.flac", "song.mp3"}) {
        ASSERT_EQ(chown((shared / name).c_str(), 1001, 2000), 0);
        ASSERT_EQ(chmod((shared / name).c_str(), 0664), 0);
    }
    const Bytes mp3 = ReadBytes(shared / "song.mp3");
    const ProgramRun run = RunProgram("/usr/bin/setpriv",
                                      {"--reuid=1002", "--regid=1002", "--groups=2000", kProgram,
                                       "--tag-bpm", "-q", "-j", "1", "song.flac", "song.mp3"},
                                      "", shared.string());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("song.flac\t\t124\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("song.mp3: Die Datei gehört einem anderen Benutzer"), std::string::npos)
        << run.err;
    EXPECT_NE(Probed(shared / "song.flac").find("bpm=124"), std::string::npos);
    EXPECT_EQ(ReadBytes(shared / "song.mp3"), mp3);
    for (const char* name : {"song.flac", "song.mp3"}) {
        struct stat status {};
        ASSERT_EQ(stat((shared / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 1001u) << name;
        EXPECT_EQ(status.st_gid, 2000u) << name;
    }
    for (const std::string& name : folder.Names())
        EXPECT_EQ(name.find(".tempolot-"), std::string::npos);
}

// Another program rewrites the title in place while the song is read for its tempo, copied,
// checked, or, for a file with two names written in place, just before that write: its change is
// kept, the file refused as that program left it.
TEST_F(TagBpmCommand, AnotherProgramsChangeMeanwhileIsKept) {
    fs::create_hard_link(folder / "song.flac", folder / "other.flac");
    struct Case {
        const char* name;
        int passes;  // the reads of the file's middle, the last just before it is written
    };
    for (const Case& c : {Case{"song.mp3", 3}, Case{"song.flac", 5}}) {
        const std::string song = folder / c.name;
        const Bytes original = ReadBytes(song);
        const std::string title = "Nachtzug";
        const auto at = std::search(original.begin(), original.end(), title.begin(), title.end());
        ASSERT_NE(at, original.end());
        const off_t titleAt = at - original.begin();
        for (int pass = 1; pass <= c.passes; ++pass) {
            SCOPED_TRACE(std::string(c.name) + " held on pass " + std::to_string(pass));
            WriteBytes(song, original);
            const HeldReads held(song, static_cast<off_t>(original.size() / 2), pass);
            bool edited = false;
            const ProgramRun run = RunProgram(
                kProgram, {"--tag-bpm", "-q", c.name}, "", folder.path().string(), [&](pid_t) {
                    if (edited || !held.Held()) return;
                    const int descriptor = open(song.c_str(), O_WRONLY);
                    ASSERT_GE(descriptor, 0);
                    ASSERT_EQ(pwrite(descriptor, "Tagfahrt", 8, titleAt), 8);
                    close(descriptor);
                    edited = true;
                    held.Release();
                });
            ASSERT_TRUE(edited) << "never held: " << run.out << run.err;
            const std::string probed = Probed(song);
            EXPECT_NE(probed.find("title=tagfahrt"), std::string::npos) << probed;
            EXPECT_EQ(run.status, 1);
            // Said by the detection's own look, or by the last one.
            EXPECT_NE(run.out.find("\t\t\tabgelehnt: "), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("verändert"), std::string::npos) << run.out;
            EXPECT_EQ(probed.find("bpm="), std::string::npos) << probed;
            for (const std::string& name : folder.Names())
                EXPECT_EQ(name.find(".tempolot-"), std::string::npos) << name;
        }
    }
}

// Whatever the real run would refuse, the dry run refuses with the same words and status: an
// immutable file, a read-only one, one in a read-only folder, a hard-linked one whose tag does not
// fit, one another program holds open for writing; and what it would write, it says.
TEST_F(TagBpmCommand, ADryRunGivesTheRealRunsVerdicts) {
    fs::create_directory(folder / "locked");
    const std::vector<std::string> names = {"immutable.mp3", "readonly.mp3", "locked/song.mp3",
                                            "linked.mp3",    "open.mp3",     "fine.mp3"};
    for (const std::string& name : names) fs::copy_file(folder / "song.mp3", folder / name);
    fs::permissions(folder / "readonly.mp3", fs::perms::owner_read);
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_hard_link(folder / "linked.mp3", folder / "other.mp3");
    const std::string immutable = folder / "immutable.mp3";
    const int descriptor = open(immutable.c_str(), O_RDONLY);
    int flags = 0;
    const bool locked = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_IMMUTABLE_FL, ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0);
    close(descriptor);
    const std::string open = folder / "open.mp3";
    const int writer = ::open(open.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);

    std::vector<std::string> args = {"-j", "1"};
    args.insert(args.end(), names.begin(), names.end());
    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "--dry-run");
    const ProgramRun dry = Run(dryArgs);
    const ProgramRun real = Run(args);
    close(writer);
    if (locked) {
        flags &= ~FS_IMMUTABLE_FL;
        const int again = ::open(immutable.c_str(), O_RDONLY);
        ioctl(again, FS_IOC_SETFLAGS, &flags);
        close(again);
    }
    fs::permissions(folder / "locked", fs::perms::owner_all);

    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(real.status, 1);
    EXPECT_NE(real.out.find("fine.mp3\t\t124\n"), std::string::npos) << real.out;
    if (locked) {
        EXPECT_NE(real.out.find("immutable.mp3\t\t\tabgelehnt: Die Datei ist gegen Änderungen"),
                  std::string::npos)
            << real.out;
    }
    EXPECT_NE(real.out.find("readonly.mp3\t\t\tabgelehnt: Die Datei ist schreibgeschützt"),
              std::string::npos);
    EXPECT_NE(real.out.find("locked/song.mp3\t\t\tabgelehnt: Der Ordner"), std::string::npos);
    EXPECT_NE(real.out.find("linked.mp3\t\t\tabgelehnt: Die Datei hat mehrere Namen"),
              std::string::npos);
    EXPECT_NE(real.out.find("open.mp3\t\t\tabgelehnt: Die Datei ist gerade anderswo zum Schreiben"),
              std::string::npos)
        << real.out;
    // Without the root's right to mark a file immutable, that one is written.
    const std::string counts =
        locked ? "1 %s, 0 belassen, 5 abgelehnt" : "2 %s, 0 belassen, 4 abgelehnt";
    const auto summary = [&](const std::string& written) {
        std::string line = counts;
        return line.replace(line.find("%s"), 2, written);
    };
    EXPECT_NE(dry.err.find(summary("würden geschrieben")), std::string::npos) << dry.err;
    EXPECT_NE(real.err.find(summary("geschrieben")), std::string::npos) << real.err;
}

// A disk that fills while the tag is written is named as such; the file stays, no temporary.
TEST_F(TagBpmCommand, AFullDiskIsNamedAndLeavesTheFile) {
    const Bytes before = ReadBytes(folder / "song.mp3");
    ProgramRun run;
    {
        const FileSizeLimit full(before.size() + 16);  // the copy fits, its grown tag does not
        run = Run({"-q", "song.mp3"});
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("song.mp3: Zu wenig Speicherplatz"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(folder / "song.mp3"), before);
    for (const std::string& name : folder.Names())
        EXPECT_EQ(name.find(".tempolot-"), std::string::npos) << name;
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
