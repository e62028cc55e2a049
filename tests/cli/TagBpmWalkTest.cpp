// Which files tempolot-convert --tag-bpm works on: under -r, what is no song (videos, macOS's
// AppleDouble files, this program's temporaries, other files) passed over without a word, and
// covers and chapter pictures not taken for videos; each file once however often it is named;
// named, anything tried; and the system's reasons for names it cannot open said in German.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/MediaProbe.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
const std::string kProgram = TEMPOLOT_CONVERT;

std::set<std::string> LinesOf(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

class TagBpmWalk : public testing::Test {
protected:
    TagBpmWalk() {
        WriteSound(folder / "song.wav", MakeSong({.bpm = 124, .seconds = 30, .bass = true}));
        fs::create_directory(folder / "lib");
    }

    // What FFmpeg makes of the song with `options` (inputs after the song's, maps, codecs).
    void Make(const std::string& name, std::vector<std::string> options) const {
        options.insert(options.begin(), {"-v", "error", "-y", "-i", folder / "song.wav"});
        options.push_back(folder / name);
        ASSERT_EQ(RunProgram("/usr/bin/ffmpeg", options).status, 0) << name;
    }

    // A film of the song: a test picture of ten frames a second beside it.
    void MakeFilm(const std::string& name, std::vector<std::string> options) const {
        options.insert(options.begin(), {"-f", "lavfi", "-i", "testsrc=s=64x48:d=30:r=10", "-map",
                                         "0:a", "-map", "1:v", "-shortest"});
        Make(name, options);
    }

    ProgramRun Run(std::vector<std::string> args) const {
        return RunProgram(kProgram, std::move(args), "", folder.path().string());
    }

    TemporaryFolder folder;
};

// A library as people keep it: songs, one with its cover, one with a still picture as a track,
// an audiobook with chapter pictures (a disabled track); films of every kind, a fragmented one
// and one without an ending among them; the AppleDouble file of a song; a temporary that a
// killed run left; notes. Only the songs are tagged, and nothing else is said or touched.
TEST_F(TagBpmWalk, UnderRWhatIsNoSongIsPassedOverQuietly) {
    Make("lib/song.mp3", {});
    Make("lib/cover.m4a",
         {"-f", "lavfi", "-i", "color=c=red:s=32x32:d=1", "-map", "0:a", "-map", "1:v", "-frames:v",
          "1", "-c:v", "png", "-disposition:v", "attached_pic"});
    Make("lib/still.m4a", {"-f", "lavfi", "-i", "color=c=red:s=32x32:d=1", "-map", "0:a", "-map",
                           "1:v", "-frames:v", "1", "-c:a", "aac", "-c:v", "mjpeg", "-f", "mp4"});
    Make("lib/chapters.m4b", {"-f",
                              "lavfi",
                              "-i",
                              "color=c=red:s=32x32:d=1",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc=s=32x32:d=5:r=1",
                              "-map",
                              "0:a",
                              "-map",
                              "1:v",
                              "-map",
                              "2:v",
                              "-frames:v:0",
                              "1",
                              "-c:a",
                              "aac",
                              "-c:v",
                              "mjpeg",
                              "-disposition:v:0",
                              "default",
                              "-disposition:v:1",
                              "0",
                              "-f",
                              "mp4"});
    const std::vector<std::string> films = {"clip.mp4", "clip.m4a",  "frag.mp4", "clip.mov",
                                            "clip.mkv", "clip.webm", "clip.avi", "film"};
    for (const std::string& film : films) {
        std::vector<std::string> codecs = {"-c:v", "mpeg4", "-c:a", "aac"};
        if (film == "clip.webm") codecs = {"-c:v", "libvpx", "-c:a", "libvorbis"};
        if (film == "clip.avi") codecs = {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
        if (film == "frag.mp4")
            codecs.insert(codecs.end(), {"-movflags", "frag_keyframe+empty_moov"});
        if (film == "clip.m4a" || film == "film") codecs.insert(codecs.end(), {"-f", "mp4"});
        MakeFilm("lib/" + film, codecs);
    }
    Bytes appleDouble = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00};
    for (const char c : std::string("Mac OS X        "))
        appleDouble.push_back(static_cast<unsigned char>(c));
    appleDouble.resize(4096, 0);
    WriteBytes(folder / "lib/._song.mp3", appleDouble);
    fs::copy_file(folder / "lib/song.mp3", folder / "lib/.gone.mp3.tempolot-Q7r2Zk");
    WriteBytes(folder / "lib/notes.txt", Bytes(100, 'a'));
    std::vector<std::pair<std::string, Bytes>> untouched;
    for (const char* name : {"._song.mp3", ".gone.mp3.tempolot-Q7r2Zk", "notes.txt"})
        untouched.emplace_back(name, ReadBytes(folder / ("lib/" + std::string(name))));
    for (const std::string& film : films)
        untouched.emplace_back(film, ReadBytes(folder / ("lib/" + film)));

    const ProgramRun run = Run({"--tag-bpm", "-r", "lib"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LinesOf(run.out),
              (std::set<std::string>{"lib/song.mp3\t\t124", "lib/cover.m4a\t\t124",
                                     "lib/still.m4a\t\t124", "lib/chapters.m4b\t\t124"}))
        << run.out;
    EXPECT_EQ(run.err, "4 geschrieben, 0 belassen, 0 abgelehnt (0 unsicher)\n");
    for (const auto& [name, bytes] : untouched)
        EXPECT_EQ(ReadBytes(folder / ("lib/" + name)), bytes) << name;
}

// Named, a film is tagged where its format has a BPM tag and refused where it has none; an
// AppleDouble file and a temporary are refused, each with its reason.
TEST_F(TagBpmWalk, NamedAnythingIsTried) {
    MakeFilm("clip.mp4", {"-c:v", "mpeg4", "-c:a", "aac"});
    MakeFilm("clip.mkv", {"-c:v", "mpeg4", "-c:a", "flac"});
    WriteBytes(folder / "._song.mp3", {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00, 0, 0});
    Make("song.mp3", {});
    fs::copy_file(folder / "song.mp3", folder / ".song.mp3.tempolot-Ab12Cd");
    const std::string packets = AudioPacketsChecksum(folder / "clip.mp4");
    const ProgramRun run =
        Run({"--tag-bpm", "clip.mp4", "clip.mkv", "._song.mp3", ".song.mp3.tempolot-Ab12Cd"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("clip.mp4\t\t124\n"), std::string::npos) << run.out;
    EXPECT_EQ(AudioPacketsChecksum(folder / "clip.mp4"), packets);
    for (const char* refusal : {"clip.mkv: Dieses Format hat kein BPM-Tag",
                                "._song.mp3: Die Quelldatei ist keine lesbare Audiodatei",
                                ".song.mp3.tempolot-Ab12Cd: Das ist eine Zwischendatei von "
                                "tempolot-convert, kein Lied"})
        EXPECT_NE(run.err.find(std::string("tempolot-convert: ") + refusal), std::string::npos)
            << run.err;
    EXPECT_NE(run.err.find("1 geschrieben, 0 belassen, 3 abgelehnt (0 unsicher)"),
              std::string::npos)
        << run.err;
}

// A song with two names (hard links) and two symbolic links to it, named again on the command
// line, directly and through a link: tagged once, by its own name (the first in order that is
// no link), also with -f and four at once, where two tasks on one file would refuse it.
TEST_F(TagBpmWalk, EachFileIsTaggedOnceHoweverOftenItIsNamed) {
    Make("lib/b.flac", {});
    fs::create_hard_link(folder / "lib/b.flac", folder / "lib/c.flac");
    fs::create_symlink("b.flac", folder / "lib/a-link.flac");
    fs::create_directory(folder / "lib/deeper");
    fs::create_symlink("../c.flac", folder / "lib/deeper/up.flac");
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "-f" : "");
        std::vector<std::string> args = {"--tag-bpm",       "-j",           "4",  "-r", "lib",
                                         "lib/a-link.flac", "./lib/c.flac", "lib"};
        if (force) args.insert(args.begin() + 1, "-f");
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, force ? "lib/b.flac\t124\t124\n" : "lib/b.flac\t\t124\n");
        EXPECT_EQ(run.err, "1 geschrieben, 0 belassen, 0 abgelehnt (0 unsicher)\n");
    }
    EXPECT_NE(ProbedTags(folder / "lib/c.flac").find("bpm=124\n"), std::string::npos);
}

// Names the system cannot open, each said with its reason in German, wherever they are met.
TEST_F(TagBpmWalk, ALinkLoopATooLongNameAndAPathThroughAFileAreSaidInGerman) {
    fs::create_symlink("loop.mp3", folder / "loop.mp3");
    fs::create_symlink("loop.wav", folder / "loop.wav");
    WriteBytes(folder / "notes.txt", Bytes(10, 'a'));
    const std::string tooLong(300, 'x');
    const char* const kLoop = "Zu viele symbolische Links hintereinander (zeigen sie im Kreis?)";
    const char* const kLong = "Der Name oder der Pfad ist zu lang";
    const char* const kThroughFile = "Ein Teil des Pfads ist kein Ordner";
    const struct {
        std::vector<std::string> args;
        std::string said;  // after "tempolot-convert: "
    } cases[] = {
        {{"--tag-bpm", "loop.mp3"}, std::string("loop.mp3: ") + kLoop},
        {{"--tag-bpm", tooLong + ".mp3"}, tooLong + ".mp3: " + kLong},
        {{"--tag-bpm", "notes.txt/song.mp3"}, std::string("notes.txt/song.mp3: ") + kThroughFile},
        {{"--detect", "loop.mp3"}, std::string("loop.mp3: ") + kLoop},
        {{"--detect", tooLong + ".mp3"}, tooLong + ".mp3: " + kLong},
        {{"song.wav", tooLong + ".wav", "124", "100"}, tooLong + ".wav: " + kLong},
        {{"-f", "song.wav", "loop.wav", "124", "100"}, std::string("loop.wav: ") + kLoop},
        {{"song.wav", "notes.txt/out.wav", "124", "100"},
         "notes.txt/out.wav: Der Zielordner existiert nicht"},
    };
    for (const auto& [args, said] : cases) {
        SCOPED_TRACE(args.front() + " " + args[1].substr(0, 20));
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("tempolot-convert: " + said + "\n"), std::string::npos) << run.err;
    }
}

}  // namespace
