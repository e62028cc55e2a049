// tempolot-convert --listen through a real sound server, the test's own (PulseServer.h): songs
// played into its null sink with paplay, heard from the sink's monitor; the lines, their tempi
// and the exit statuses, with no server, with an unknown input and after a stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tests/support/PlayedIntoSink.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/PulseServer.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// Runs the real program as a child process and judges it from outside, by its standard output,
// error text and exit status. The fixture brings up a sound server for each test, and Listen
// points the program at that server's monitor; the tests at the end work without the fixture.
// Lines turns the output into records, and Near then judges their tempi. The stop and unplugging
// tests act from callbacks while the child is still running.
const std::string kProgram = TEMPOLOT_CONVERT;
// PulseAudio offers what a sink plays as a source named after the sink with .monitor added.
const std::string kMonitor = std::string(PulseServer::kSink) + ".monitor";

struct Line {
    int seconds;
    std::string bpm;  // "-" or a number
};

// Splits on white space and keeps the first two fields of each line; the third is read and
// dropped. The tempo stays text because it may be a dash.
std::vector<Line> Lines(const std::string& out) {
    std::vector<Line> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        Line line;
        std::string confidence;
        fields >> line.seconds >> line.bpm >> confidence;
        lines.push_back(line);
    }
    return lines;
}

// Within 1 % of `bpm` or of its octave.
bool Near(const std::string& text, double bpm) {
    // This has to come before std::stod, which throws on a dash.
    if (text == "-") return false;
    const double heard = std::stod(text);
    const double octaves[] = {0.5, 1, 2};
    // For 104.5 this accepts values within 1 % of 52.25, 104.5 or 209, so 105 passes and 106 does
    // not.
    return std::any_of(std::begin(octaves), std::end(octaves),
                       [&](double o) { return std::fabs(heard / (bpm * o) - 1) <= 0.01; });
}

class ListenCommand : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test listens without a
    // server.
    void SetUp() override { ASSERT_TRUE(server.running()) << "pulseaudio did not start"; }
    ProgramRun Listen(std::vector<std::string> args) {
        args.insert(args.begin(), {"--listen", "--input", kMonitor});
        return RunProgram(kProgram, args);
    }

    PulseServer server;
    TemporaryFolder folder;
};

// Two drum loops one after the other, the second at another tempo.
Sound TwoLoops(double first, double firstSeconds, double second, double secondSeconds) {
    Sound sound = MakeSong({.bpm = first, .seconds = firstSeconds});
    const Sound next = MakeSong({.bpm = second, .seconds = secondSeconds, .bass = true});
    // Only the samples are appended; the format stays that of the first loop, so both loops must
    // be made with the same one.
    sound.samples.insert(sound.samples.end(), next.samples.begin(), next.samples.end());
    return sound;
}

TEST_F(ListenCommand, LocksOntoALoopPlayingAndFollowsAChangeOfTempo) {
    // The second loop starts at most 16 s into the listening (paplay began before it): it is
    // to be heard 6 s later, with a second for the start of the listening.
    WriteSound(folder / "song.wav", TwoLoops(104.5, 16, 131.2, 20));
    const PlayedIntoSink played(folder / "song.wav");
    ASSERT_TRUE(played.playing());
    const ProgramRun run = Listen({"--for", "30"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Line> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 30u) << run.out;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)].seconds, i + 1);
    for (const Line& line : lines) {
        const bool first = line.seconds >= 6 && line.seconds <= 15, second = line.seconds >= 24;
        if (first || second) {
            EXPECT_TRUE(Near(line.bpm, first ? 104.5 : 131.2)) << line.seconds << " " << line.bpm;
        }
    }
}

TEST_F(ListenCommand, SilenceGivesNoTempo) {
    const ProgramRun run = Listen({"--for", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Line> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u);
    for (const Line& line : lines) EXPECT_EQ(line.bpm, "-");
}

TEST_F(ListenCommand, AStopEndsItWithZeroAfterWholeLines) {
    // Stays -1 until the start callback stores the child's number. The test for a positive value
    // below matters, as kill with -1 would signal every process it may reach.
    pid_t listener = -1;
    bool stopped = false;  // once: a second signal ends it at once
    const ProgramRun run = RunProgram(
        kProgram, {"--listen", "--input", kMonitor}, "", "", [&](pid_t pid) { listener = pid; },
        [&](const std::string& read) {
            if (!stopped && std::count(read.begin(), read.end(), '\n') == 2 && listener > 0)
                stopped = kill(listener, SIGTERM) == 0;
            return false;
        });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(Lines(run.out).size(), 2u);
    // std::getline also returns a last line that lacks its newline, so the count above would not
    // reveal one cut short.
    EXPECT_EQ(run.out.back(), '\n');
}

TEST_F(ListenCommand, AnUnknownInputIsRefused) {
    const ProgramRun run = RunProgram(kProgram, {"--listen", "--input", "gibt_es_nicht"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Diese Toneingabe gibt es nicht: gibt_es_nicht"), std::string::npos)
        << run.err;
}

TEST_F(ListenCommand, AnInputThatGoesAwayEndsItWithOne) {
    const ProgramRun run = RunProgram(kProgram, {"--listen", "--input", kMonitor}, "", "", nullptr,
                                      [&](const std::string& read) {
                                          // Waiting for the first output makes sure the listening
                                          // has begun; killed earlier, the server would be missing
                                          // from the start, which is another case.
                                          if (!read.empty()) server.Kill();
                                          return false;
                                      });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Die Toneingabe ist weggefallen"), std::string::npos) << run.err;
}

TEST(ListenWithoutServer, EndsWithOneAndSaysSo) {
    TemporaryFolder folder;
    // Nothing creates this path in the fresh folder, so there is no socket to connect to. The 1
    // replaces a value already set.
    setenv("PULSE_SERVER", ("unix:" + std::string(folder / "none")).c_str(), 1);
    const ProgramRun run = RunProgram(kProgram, {"--listen", "--for", "3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Keine Toneingabe verfügbar"), std::string::npos) << run.err;
}

TEST(ListenArguments, OptionsOfOtherWorkAreRefused) {
    // The first list names its type because the element type is deduced from it; the bare braces
    // after it could not supply one. The cases are a file or another mode beside --listen, its
    // options without it, and a duration of zero.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--listen", "a.wav"},
                                                 {"--listen", "--detect"},
                                                 {"--input", "x"},
                                                 {"--for", "3"},
                                                 {"--listen", "--for", "0"}}) {
        const ProgramRun run = RunProgram(kProgram, args);
        // Wrong usage ends with 2, apart from the 1 of a listening that fails.
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
