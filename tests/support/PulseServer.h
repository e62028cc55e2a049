// A PulseAudio server of the test's own for the tests that play sound: a null sink of 44.1 kHz
// 16-bit stereo (or 5.1: front left and right, centre, LFE, rear left and right; or 7.1: those
// and side left and right) in a fresh folder, the only server this process then reaches
// (PULSE_SERVER), started and stopped by its PID. What the sink plays is recorded from its
// monitor with parec. No test depends on a sound server of the machine.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TemporaryFolder.h"

class PulseServer {
public:
    static constexpr const char* kSink = "tempolot_test";

    explicit PulseServer(int channels = 2) : channels_(channels) {
        const std::string run = folder_ / "run", home = folder_ / "home";
        std::filesystem::create_directories(run);
        std::filesystem::create_directories(home);
        chmod(run.c_str(), 0700);
        socket_ = run + "/pulse/native";
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        pid_ = Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                      "-n", "--disable-shm=yes", "--log-target=stderr", "--log-level=error", "-L",
                      std::string("module-null-sink sink_name=") + kSink +
                          " rate=44100 format=s16le channels=" + std::to_string(channels_) +
                          " channel_map=" + Speakers(),
                      "-L", "module-native-protocol-unix auth-anonymous=1"},
                     "/dev/null");
        for (int i = 0; i < kGuardSteps && !std::filesystem::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PulseServer() {
        StopRecording();
        Kill(SIGTERM);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool running() const { return pid_ > 0 && std::filesystem::exists(socket_); }

    // Stops the server where it is, as a hung one would be, and lets it go on.
    void Pause() { kill(pid_, SIGSTOP); }
    void Resume() { kill(pid_, SIGCONT); }

    // Ends the server, as a crash or a logout would.
    void Kill(int signal = SIGKILL) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        kill(pid_, SIGCONT);  // a paused one takes it too
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Records the sink's monitor from now on, waiting until the recording holds data (the null
    // sink renders silence ahead while idle).
    void StartRecording() {
        recording_ = folder_ / "monitor.raw";
        recorder_ =
            Spawn({"parec", "-d", std::string(kSink) + ".monitor", "--raw", "--format=s16le",
                   "--rate=44100", "--channels=" + std::to_string(channels_),
                   "--channel-map=" + Speakers(), "--latency-msec=10"},
                  recording_);
        for (int i = 0; i < kGuardSteps && RecordedBytes() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The samples recorded (interleaved), the recorder stopped once it holds a quarter of a
    // second more than now: what was played until now has reached it, however busy the machine.
    std::vector<int16_t> StopRecording() {
        if (recorder_ <= 0) return {};
        const std::uintmax_t tail =
            RecordedBytes() + 44100 / 4 * 2 * static_cast<std::uintmax_t>(channels_);
        for (int i = 0; i < kGuardSteps && RecordedBytes() < tail; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(recorder_, SIGTERM);
        waitpid(recorder_, nullptr, 0);
        recorder_ = -1;
        std::ifstream in(recording_, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    static constexpr int kGuardSteps = 3000;  // of 10 ms: only against a hang

    std::string Speakers() const {
        const std::string surround = "front-left,front-right,front-center,lfe,rear-left,rear-right";
        if (channels_ == 8) return surround + ",side-left,side-right";
        return channels_ == 6 ? surround : "front-left,front-right";
    }

    static pid_t Spawn(std::vector<std::string> args, const std::string& output) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    std::uintmax_t RecordedBytes() const {
        std::error_code ignored;
        return std::filesystem::file_size(recording_, ignored);
    }

    int channels_;
    TemporaryFolder folder_;
    std::string socket_;
    pid_t pid_ = -1;
    pid_t recorder_ = -1;
    std::string recording_;
};
