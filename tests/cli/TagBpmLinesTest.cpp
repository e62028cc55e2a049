// The lines of tempolot-convert as scripts and terminals take them: an output whose reader goes
// after the first line (| head -1), names and values with the characters that end fields and
// lines, read back as a script reads them, and a terminal that shows the songs' lines with the
// bars below them while the work goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/HeldReads.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TerminalScreen.h"

namespace {

namespace fs = std::filesystem;
const std::string kProgram = TEMPOLOT_CONVERT;
const char* const kClosedOutput = "tempolot-convert: abgebrochen: Niemand liest mehr die Ausgabe\n";

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, at)) parts.push_back(part);
    return parts;
}

// A field as a script gets it back: through bash's printf '%b'.
std::string ReadBack(const std::string& field) {
    return RunProgram("/bin/bash", {"-c", "printf '%b' \"$1\"", "_", field}).out;
}

// A line of a terminal's screen as its words, one space between each.
std::string Words(const std::string& line) {
    std::istringstream in(line);
    std::string words, word;
    while (in >> word) words += (words.empty() ? "" : " ") + word;
    return words;
}

class TagBpmLines : public testing::Test {
protected:
    TagBpmLines() {
        WriteSound(folder / "song.wav", MakeSong({.bpm = 124, .seconds = 30, .bass = true}));
        for (const char* name : {"song.mp3", "song.flac"})
            RunProgram("/usr/bin/ffmpeg",
                       {"-v", "error", "-y", "-i", folder / "song.wav", folder / name});
    }

    // Copies of the song `from`, fresh, under each of `names` (in the folder).
    void Copy(const std::string& from, const std::vector<std::string>& names) const {
        for (const std::string& name : names)
            fs::copy_file(folder / from, folder / name, fs::copy_options::overwrite_existing);
    }

    bool NoTemporaryLeft() const {
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            if (entry.path().filename().string().find(".tempolot-") != std::string::npos)
                return false;
        return true;
    }

    TemporaryFolder folder;
};

// `| head -1`: the reader goes after the first line, and what comes after meets a closed pipe
// (the last song's reads are held until then, so that its line always does). The run ends as
// a stop does: each song tagged whole or not at all, no temporary, the summary and the reason
// on standard error, and 141, the status of a program that SIGPIPE ended.
TEST_F(TagBpmLines, AReaderThatGoesAfterTheFirstLineEndsTheRunAsAStopDoes) {
    const std::vector<std::string> songs = {"s0.mp3", "s1.mp3", "s2.mp3",
                                            "s3.mp3", "s4.mp3", "s5.mp3"};
    Copy("song.mp3", songs);
    const std::vector<unsigned char> untagged = ReadBytes(folder / "song.mp3");
    const std::string packets = AudioPacketsChecksum(folder / "song.mp3");
    std::vector<std::string> args = {"--tag-bpm", "-j", "2"};
    args.insert(args.end(), songs.begin(), songs.end());
    const HeldReads held(folder / "s5.mp3", static_cast<off_t>(untagged.size() / 2));
    bool closed = false;
    const ProgramRun run = RunProgram(
        kProgram, args, "", folder.path().string(),
        [&](pid_t) {
            if (closed) held.Release();
        },
        [&](const std::string& out) {
            closed = out.find('\n') != std::string::npos;
            return closed;
        });

    EXPECT_EQ(run.status, 141) << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("^s[0-5]\\.mp3\t\t124\n"))) << run.out;
    std::smatch summary;
    ASSERT_TRUE(
        std::regex_search(run.err, summary,
                          std::regex("(\\d) geschrieben, 0 belassen, 0 abgelehnt \\(0 unsicher\\)"
                                     "(, (\\d) nicht bearbeitet)?\n" +
                                     std::string(kClosedOutput) + "$")))
        << run.err;
    const int written = std::stoi(summary[1]);
    EXPECT_EQ(written + (summary[3].matched ? std::stoi(summary[3]) : 0), 6) << run.err;
    int tagged = 0;
    for (const std::string& song : songs) {
        if (ReadBytes(folder / song) == untagged) continue;
        ++tagged;
        EXPECT_NE(ProbedTags(folder / song).find("tbpm=124\n"), std::string::npos) << song;
        EXPECT_EQ(AudioPacketsChecksum(folder / song), packets) << song;
    }
    EXPECT_EQ(tagged, written);
    EXPECT_TRUE(NoTemporaryLeft());
}

// What -r passes over (videos) is no song left undone when the run stops early: the second
// song's line finds the output closed, the third is the one not done.
TEST_F(TagBpmLines, AStopCountsOnlySongsAsNotDone) {
    fs::create_directory(folder / "lib");
    for (const char* name :
         {"lib/a.mp3", "lib/b.mp3", "lib/c.mp3", "lib/v1.mkv", "lib/v2.mov", "lib/v3.webm"})
        fs::copy_file(folder / "song.mp3", folder / name);
    const HeldReads held(folder / "lib/b.mp3",
                         static_cast<off_t>(fs::file_size(folder / "song.mp3") / 2));
    bool closed = false;
    const ProgramRun run = RunProgram(
        kProgram, {"--tag-bpm", "-r", "-j", "1", "lib"}, "", folder.path().string(),
        [&](pid_t) {
            if (closed) held.Release();
        },
        [&](const std::string& out) {
            closed = out.find('\n') != std::string::npos;
            return closed;
        });
    EXPECT_EQ(run.status, 141) << run.err;
    EXPECT_NE(
        run.err.find("2 geschrieben, 0 belassen, 0 abgelehnt (0 unsicher), 1 nicht bearbeitet"),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(NoTemporaryLeft());
}

// --detect and --beats print once every file is done: an output closed by then (while the second
// file's reads are held) ends the run as stopped, its summary and reason said.
TEST_F(TagBpmLines, DetectionsMeetingAClosedOutputEndAsStopped) {
    for (const char* option : {"--detect", "--beats"}) {
        SCOPED_TRACE(option);
        const HeldReads held(folder / "song.flac",
                             static_cast<off_t>(fs::file_size(folder / "song.flac") / 2));
        bool closed = false;
        const ProgramRun run = RunProgram(
            kProgram, {option, "song.mp3", "song.flac"}, "", folder.path().string(),
            [&](pid_t) {
                if (closed) held.Release();
            },
            [&](const std::string&) {
                closed = held.Held();
                return closed;
            });
        EXPECT_EQ(run.status, 141) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(std::string("2 von 2 Dateien erkannt\n") + kClosedOutput),
                  std::string::npos)
            << run.err;
    }
}

// Standard output on a full disk, or closed when the program began (where the next file opened
// would take its place): the songs are tagged as ever, whole, and the end says why their lines
// are missing.
TEST_F(TagBpmLines, AnOutputThatCannotBeWrittenIsSaid) {
    const std::string packets = AudioPacketsChecksum(folder / "song.mp3");
    const struct {
        const char* redirection;
        const char* said;
    } cases[] = {{">/dev/full", "Zu wenig Speicherplatz"},
                 {">&-", "Nicht geöffnet (eine geschlossene Ausgabe?)"}};
    for (const auto& [redirection, said] : cases) {
        SCOPED_TRACE(redirection);
        Copy("song.mp3", {"a.mp3", "b.mp3"});
        const ProgramRun run = RunProgram("/bin/sh",
                                          {"-c", std::string("exec \"$0\" \"$@\" ") + redirection,
                                           kProgram, "--tag-bpm", "a.mp3", "b.mp3"},
                                          "", folder.path().string());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, std::string("2 geschrieben, 0 belassen, 0 abgelehnt (0 unsicher)\n") +
                               "tempolot-convert: Standardausgabe: " + said + "\n");
        for (const char* song : {"a.mp3", "b.mp3"}) {
            EXPECT_NE(ProbedTags(folder / song).find("tbpm=124\n"), std::string::npos) << song;
            EXPECT_EQ(AudioPacketsChecksum(folder / song), packets) << song;
        }
    }
}

// Names with a tab, a newline, a carriage return or a backslash, and an old BPM with a tab: each
// line holds its fields, each field reads back as it was, as a script reads it; a plain name
// stays as it is.
TEST_F(TagBpmLines, NamesAndValuesWithTabsNewlinesAndBackslashesReadBack) {
    const std::vector<std::string> names = {"a\tb.flac", "zwei\nZeilen.flac",
                                            "wagen\rrücklauf.flac", "back\\slash.flac",
                                            "Ümläut & Co.flac"};
    Copy("song.flac", names);
    RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", folder / "song.flac", "-c", "copy",
                                   "-metadata", "BPM=124\t(gezählt)", folder / "old.flac"});
    ASSERT_NE(ProbedTags(folder / "old.flac").find("bpm=124\t(gezählt)"), std::string::npos);
    std::vector<std::string> files = names;
    files.push_back("old.flac");
    const std::set<std::string> expected(files.begin(), files.end());

    std::vector<std::string> args = {"--tag-bpm", "-q", "-f"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun tagging = RunProgram(kProgram, args, "", folder.path().string());
    EXPECT_EQ(tagging.status, 0) << tagging.err;
    std::map<std::string, std::string> old;  // of each name read back
    for (const std::string& line : Split(tagging.out, '\n')) {
        const std::vector<std::string> fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), 3u) << line;
        old[ReadBack(fields[0])] = ReadBack(fields[1]);
        EXPECT_EQ(fields[2], "124") << line;
    }
    EXPECT_EQ(old.size(), expected.size()) << tagging.out;
    for (const std::string& file : files) EXPECT_EQ(old.count(file), 1u) << file;
    EXPECT_EQ(old["old.flac"], "124\t(gezählt)");
    EXPECT_EQ(old["a\tb.flac"], "");
    EXPECT_NE(("\n" + tagging.out).find("\nÜmläut & Co.flac\t\t124\n"), std::string::npos)
        << tagging.out;

    args = {"--detect"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun detecting = RunProgram(kProgram, args, "", folder.path().string());
    EXPECT_EQ(detecting.status, 0) << detecting.err;
    std::set<std::string> detected;
    for (const std::string& line : Split(detecting.out, '\n')) {
        const std::vector<std::string> fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), 3u) << line;
        detected.insert(ReadBack(fields[0]));
    }
    EXPECT_EQ(detected, expected) << detecting.out;

    const ProgramRun beats =
        RunProgram(kProgram, {"--beats", "zwei\nZeilen.flac"}, "", folder.path().string());
    EXPECT_EQ(beats.status, 0) << beats.err;
    const std::vector<std::string> lines = Split(beats.out, '\n');
    EXPECT_GT(lines.size(), 50u);
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), 2u) << line;
        EXPECT_EQ(fields[0], "zwei\\nZeilen.flac");
    }
    EXPECT_EQ(ReadBack(Split(lines.front(), '\t')[0]), "zwei\nZeilen.flac");
}

// On a terminal the songs' lines stay where they were printed and the bars, drawn below them
// while the work goes on, are gone at the end: the screen, and what scrolled away above it,
// holds each song's line once and the summary, nothing else. So too with more bars than the
// terminal has rows.
TEST_F(TagBpmLines, OnATerminalTheResultLinesStayAndTheBarsGo) {
    constexpr int kColumns = 100, kRows = 10;
    fs::create_directory(folder / "lib");
    std::vector<std::string> songs;
    for (int i = 10; i < 22; ++i) songs.push_back("lib/s" + std::to_string(i) + ".mp3");
    for (const char* jobs : {"4", "12"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        Copy("song.mp3", songs);
        const ProgramRun run = RunProgramOnTerminal(
            kProgram, {"--tag-bpm", "-r", "-j", jobs, folder / "lib"}, kColumns, kRows);
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_NE(run.err.find("\x1b[1A\x1b[2K"), std::string::npos) << "no bar drawn";
        TerminalScreen screen(kColumns, kRows);
        screen.Apply(run.err);
        EXPECT_EQ(screen.unknown, std::vector<std::string>{});
        std::multiset<std::string> expected = {
            "12 geschrieben, 0 belassen, 0 abgelehnt (0 unsicher)"};
        for (const std::string& song : songs) expected.insert(folder / song + " 124");
        std::multiset<std::string> shown;
        for (const std::string& line : screen.Lines()) shown.insert(Words(line));
        EXPECT_EQ(shown, expected) << run.err;
    }
}

}  // namespace
