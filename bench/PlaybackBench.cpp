// The player's figures, printed: click to first sound (the call until the stream's first write,
// plus the latency the server reports), a change of tempi heard (the call until the first frames
// made after it, plus the latency), the CPU it takes while playing as a share of one core, the
// underruns with the pitch kept while every other core is busy, its memory for songs of two
// lengths, and Rubber Band's R2 and R3 engines in their real-time mode with the short window:
// tones and a chord kept at three ratios, and their CPU. Through a PulseAudio server with a null
// sink of its own:   playback_bench [UNDERRUN_SECONDS]   (default 60)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "playback/KeptPitchRender.h"
#include "playback/Player.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ToneAnalysis.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class QuietSink : public PlaybackSink {
public:
    void Position(int64_t) override {}
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits until `done` or two seconds.
void WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(5ms);
}

// How the player answers, in ms: the medians of `runs`.
struct Answers {
    double start;   // click to first sound
    double change;  // a change of tempi heard
    double held;    // how long Play holds its caller (the window) up
    double stop;    // how long Stop takes: the fade played out
};

Answers Responses(const std::string& song, PlayedPitch pitch, int runs) {
    std::vector<double> starts, changes, helds, stops;
    for (int i = 0; i < runs; ++i) {
        QuietSink sink;
        Player player(sink);
        const Clock::time_point clicked = Clock::now();
        player.Play(song, 100, 100, pitch);
        helds.push_back(Milliseconds(Clock::now() - clicked));
        WaitFor([&] { return player.figures().firstWrite != Clock::time_point{}; });
        std::this_thread::sleep_for(300ms);  // the server's latency settles
        PlaybackFigures figures = player.figures();
        starts.push_back(Milliseconds(figures.firstWrite - clicked) +
                         figures.latencyMicroseconds / 1000.0);
        const Clock::time_point changed = Clock::now();
        player.SetTempi(100, 125);
        WaitFor([&] { return player.figures().changeRendered != Clock::time_point{}; });
        figures = player.figures();
        changes.push_back(Milliseconds(figures.changeRendered - changed) +
                          figures.latencyMicroseconds / 1000.0);
        const Clock::time_point stopped = Clock::now();
        player.Stop();
        stops.push_back(Milliseconds(Clock::now() - stopped));
    }
    return {Median(starts), Median(changes), Median(helds), Median(stops)};
}

// The CPU time of playing for `seconds`, as a share of one core.
double CpuShare(const std::string& song, PlayedPitch pitch, double seconds) {
    QuietSink sink;
    Player player(sink);
    player.Play(song, 100, 125, pitch);
    std::this_thread::sleep_for(500ms);
    const double cpu = CpuSeconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (CpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Plays `song` for `seconds` (a process of the benchmark's own: libpulse serves no process forked
// from one that used it).
void PlayFor(const std::string& song, PlayedPitch pitch, double seconds) {
    QuietSink sink;
    Player player(sink);
    player.Play(song, 100, 125, pitch);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

pid_t Spawn(const char* self, const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return child;
}

// The peak memory of playing `song` for two seconds, in a process of its own, in KiB.
long PeakKibibytes(const char* self, const std::string& song) {
    const pid_t child = Spawn(self, {"--play", song, "2"});
    rusage usage{};
    int status = 0;
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

// The pitch kept by `engine` off line: what a sound of `seconds` becomes at speed q + 1, and the
// CPU share that took of one core at real time.
Sound Kept(const std::string& path, double q, StretchEngine engine, double& cpuShare) {
    SourceFeed feed(path);
    std::this_thread::sleep_for(50ms);
    KeptPitchRender render(feed, q, 0, engine);
    Sound out{SF_FORMAT_WAV | SF_FORMAT_FLOAT, feed.info().channels, feed.info().samplerate, {}};
    std::vector<float> block(512 * static_cast<std::size_t>(feed.info().channels));
    const double cpu = CpuSeconds();
    while (!render.done()) {
        render.Render(block.data(), 512);
        out.samples.insert(out.samples.end(), block.begin(), block.end());
    }
    cpuShare = (CpuSeconds() - cpu) / (static_cast<double>(out.frames()) / out.rate);
    for (long double& s : out.samples) s /= 32768;  // 16-bit sources, in their own units
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--play") {
        PlayFor(argv[2], PlayedPitch::kKept, std::atof(argv[3]));
        return 0;
    }
    const double underrunSeconds = argc > 1 ? std::atof(argv[1]) : 60;
    TemporaryFolder folder;
    const std::string song = folder / "song.wav", longSong = folder / "long.wav",
                      tone = folder / "tone.wav", chord = folder / "chord.wav";
    WriteSound(song, Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 60, {{440, 554}, {660}}));
    WriteSound(longSong, Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 600, {{440}, {660}}));
    WriteSound(tone, Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 4, {{440}, {440}}));
    WriteSound(chord, Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 4,
                            {{261.63, 329.63, 392.0}, {261.63, 329.63, 392.0}}));
    PulseServer server;
    if (!server.running()) {
        std::fprintf(stderr, "pulseaudio did not start\n");
        return 1;
    }

    // A null sink that was idle renders seconds ahead, and the first stream on it waits them out:
    // a silent stream keeps it busy throughout.
    WriteSound(folder / "silence.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 900, {{}, {}}));
    const pid_t keeper = Spawn(argv[0], {"--play", folder / "silence.wav", "100000"});
    std::this_thread::sleep_for(3s);
    std::printf("through a null sink at 44.1 kHz, 16-bit stereo; medians of 5\n");
    for (const PlayedPitch pitch : {PlayedPitch::kFollowsTempo, PlayedPitch::kKept}) {
        const Answers answers = Responses(song, pitch, 5);
        std::printf(
            "%-12s click to first sound %6.1f ms, a change heard %6.1f ms (goal: 100); the "
            "caller held %5.2f ms, a stop faded out in %5.1f ms\n",
            pitch == PlayedPitch::kKept ? "pitch kept" : "pitch follows", answers.start,
            answers.change, answers.held, answers.stop);
    }
    std::printf(
        "CPU while playing, share of one core: pitch follows %.2f %% (goal: 2), pitch kept "
        "%.2f %% (goal: 10)\n",
        100 * CpuShare(song, PlayedPitch::kFollowsTempo, 10),
        100 * CpuShare(song, PlayedPitch::kKept, 10));
    std::printf("memory while playing: 1-minute song %ld KiB, 10-minute song %ld KiB\n",
                PeakKibibytes(argv[0], song), PeakKibibytes(argv[0], longSong));
    {
        std::atomic<bool> busy{true};
        std::vector<std::thread> load;
        const unsigned others = std::max(1u, std::thread::hardware_concurrency()) - 1;
        for (unsigned i = 0; i < others; ++i)
            load.emplace_back([&] {
                volatile double x = 1;
                while (busy) x = x * 1.0000001 + 1e-9;
            });
        QuietSink sink;
        Player player(sink);
        // Slower, so that the song outlasts the measurement: its end drains the stream, which the
        // server counts as running dry.
        player.Play(longSong, 100, 80, PlayedPitch::kKept);
        std::this_thread::sleep_for(std::chrono::duration<double>(underrunSeconds));
        const int64_t underruns = player.figures().underruns;
        busy = false;
        for (std::thread& t : load) t.join();
        std::printf("underruns over %.0f s, pitch kept, %u other cores busy: %lld (goal: 0)\n",
                    underrunSeconds, others, static_cast<long long>(underruns));
    }

    std::printf(
        "\nreal-time stretcher, short window (kept Hz against wanted, level dB, CPU %% of "
        "one core)\n");
    std::printf("%-6s %-10s %6s %10s %10s %9s %7s\n", "engine", "source", "ratio", "kept Hz",
                "wanted Hz", "level dB", "CPU %");
    for (const StretchEngine engine : {StretchEngine::kFaster, StretchEngine::kFiner}) {
        for (const double ratio : {0.8, 1.25, 1.5}) {
            double cpu = 0;
            const Sound kept = Kept(tone, ratio - 1, engine, cpu);
            const std::vector<double> left = ChannelOf(kept, 0);
            std::printf("%-6s %-10s %6.2f %10.2f %10.2f %9.2f %7.2f\n",
                        engine == StretchEngine::kFiner ? "R3" : "R2", "sine 440", ratio,
                        PeakNear(left, kept.rate, 440), 440.0,
                        Decibels(Strength(left, kept.rate, PeakNear(left, kept.rate, 440)) / 0.2),
                        100 * cpu);
            const Sound keptChord = Kept(chord, ratio - 1, engine, cpu);
            const std::vector<double> notes = ChannelOf(keptChord, 0);
            for (const double note : {261.63, 329.63, 392.0})
                std::printf("%-6s %-10s %6.2f %10.2f %10.2f %9.2f %7.2f\n",
                            engine == StretchEngine::kFiner ? "R3" : "R2", "chord note", ratio,
                            PeakNear(notes, keptChord.rate, note, 15), note,
                            Decibels(Strength(notes, keptChord.rate,
                                              PeakNear(notes, keptChord.rate, note, 15)) /
                                     0.2),
                            100 * cpu);
        }
    }
    kill(keeper, SIGKILL);
    waitpid(keeper, nullptr, 0);
    return 0;
}
