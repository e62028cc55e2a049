// A stop signal to the program while its converter window converts: the work stops, the
// temporary goes, the old target stays, and the program ends as a stopped command does.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WaveBytes.h"

namespace {

bool HoldsATemporary(const TemporaryFolder& folder) {
    for (const std::string& name : folder.Names())
        if (name.find(".tempolot-") != std::string::npos) return true;
    return false;
}

TEST(StopSignal, DuringAConversionKeepsTheOldTargetAndLeavesNoTemporary) {
    TemporaryFolder sources;
    // The plain speed change cannot be stopped from the window; a signal stops it all the same.
    // At this length it takes long enough for the signal to come while it runs.
    WriteBytes(sources / "long.wav", CanonicalWave(TestFrames(600 * 44100)));
    WriteBytes(sources / "short.wav", CanonicalWave(TestFrames(60 * 44100)));
    const struct {
        int signal;
        bool kept;
    } cases[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGINT, true}, {SIGHUP, true}};
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const std::string target = folder / "out.wav";
        const Bytes old{'o', 'l', 'd'};
        WriteBytes(target, old);
        std::vector<std::string> args{sources / (c.kept ? "short.wav" : "long.wav"), target, "120",
                                      c.kept ? "100" : "60"};
        if (c.kept) args.emplace_back("kept");
        bool sent = false;
        const ProgramRun run = RunProgram(CONVERTING_WINDOW, args, "", "", [&](pid_t pid) {
            if (!sent && HoldsATemporary(folder)) sent = kill(pid, c.signal) == 0;
        });
        const std::string what = std::to_string(c.signal).append(c.kept ? " kept" : "");
        EXPECT_TRUE(sent) << what << ": no temporary seen while it converted";
        EXPECT_EQ(run.status, 128 + c.signal) << what << run.err;
        EXPECT_EQ(ReadBytes(target), old) << what;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"}) << what;
    }
}

}  // namespace
