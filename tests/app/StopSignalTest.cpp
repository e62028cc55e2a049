// A stop signal to the program while its converter window converts: the work stops, the
// temporary goes, the old target stays, and the program ends as a stopped command does.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/SignalWhenHeld.h"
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
    // The plain speed change cannot be stopped from the window; a signal stops it all the same,
    // by its grace. Each is held halfway through its source: the kept pitch until the signal is
    // taken, the plain speed change to its end.
    WriteBytes(sources / "long.wav", CanonicalWave(TestFrames(20 * 44100)));
    WriteBytes(sources / "short.wav", CanonicalWave(TestFrames(10 * 44100)));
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
        const std::string source = args[0];
        const HeldReads held(source, static_cast<off_t>(std::filesystem::file_size(source) / 2));
        SignalWhenHeld stop(
            held, c.signal, [&] { return HoldsATemporary(folder); },
            c.kept ? SignalWhenHeld::Release::kOnceTaken : SignalWhenHeld::Release::kNever);
        const ProgramRun run = RunProgram(CONVERTING_WINDOW, args, "", "", std::ref(stop));
        const std::string what = std::to_string(c.signal).append(c.kept ? " kept" : "");
        EXPECT_TRUE(stop.signalled()) << what << ": never under way with its temporary";
        EXPECT_EQ(run.status, 128 + c.signal) << what << run.err;
        EXPECT_EQ(ReadBytes(target), old) << what;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"}) << what;
    }
}

}  // namespace
