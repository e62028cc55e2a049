// The player's figures, printed: click to first sound (the call until the stream's first write,
// plus the latency the server reports), a change of tempi heard (the call until the first frames
// made after it, plus the latency), the CPU it takes while playing as a share of one core, the
// underruns with the pitch kept while every other core is busy, its memory for songs of two
// lengths, a loop's 20 passes as they are heard (sample for sample with the pitch following, their
// period with it kept), the speed trainer's step against the seam, the CPU while looping with the
// pitch kept and the click on, and Rubber Band's R2 and R3 engines in their real-time mode with the
// short window: tones and a chord kept at three ratios, and their CPU. Through a PulseAudio server
// with a null sink of its own:   playback_bench [UNDERRUN_SECONDS]   (default 60)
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

#include "converter/ConvertWaveTempo.h"
#include "playback/KeptPitchRender.h"
#include "playback/Player.h"
#include "tests/support/PulseServer.h"
#include "tests/support/SecondTones.h"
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

class FinishedSink : public ProgressSink {
public:
    void Report(int64_t) override {}
    void Finished() override {}
};

// Counts the passes of a loop.
class PassSink : public PlaybackSink {
public:
    void Position(int64_t) override {}
    void PassBegun(int64_t pass, double) override { passes = pass; }
    std::atomic<int64_t> passes{0};
};

std::vector<int16_t> LeftOf(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> left;
    for (std::size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
    return left;
}

// What "Pitch it!" writes of `sound` from `from` to `to` BPM, its left channel.
std::vector<int16_t> Converted(const TemporaryFolder& folder, const Sound& sound, double from,
                               double to) {
    WriteSound(folder / "part.wav", sound);
    FinishedSink sink;
    ConvertWaveTempo(folder / "part.wav", folder / "converted.wav", from, to, sink);
    std::vector<int16_t> left;
    const Sound converted = ReadSound(folder / "converted.wav");
    for (std::size_t i = 0; i < converted.samples.size(); i += 2)
        left.push_back(static_cast<int16_t>(converted.samples[i]));
    return left;
}

// The left channel heard while `passes` passes of `loop` play, with the speed trainer's steps
// where given; whether the server ran dry.
std::vector<int16_t> HeardPasses(PulseServer& server, const std::string& song, Passage loop,
                                 double from, double to, PlayedPitch pitch, int passes,
                                 std::optional<SpeedSteps> steps, bool& ranDry) {
    PassSink sink;
    Player player(sink);
    player.SetLoop(loop);
    player.SetSpeedSteps(steps);
    server.StartRecording();
    player.Play(song, from, to, pitch);
    WaitFor([&] { return player.figures().firstWrite != Clock::time_point{}; });
    while (sink.passes < passes) std::this_thread::sleep_for(10ms);
    ranDry = player.figures().underruns > 0;
    player.Stop();
    return LeftOf(server.StopRecording());
}

// Where `expected` begins in `heard`, found by 256 of its samples from `from` on.
std::ptrdiff_t StartOf(const std::vector<int16_t>& heard, const std::vector<int16_t>& expected,
                       std::ptrdiff_t from) {
    const auto found = std::search(heard.begin(), heard.end(), expected.begin() + from,
                                   expected.begin() + from + 256);
    return found == heard.end() ? PTRDIFF_MIN : (found - heard.begin()) - from;
}

// How many of `expected`'s samples from `from` on the recording holds otherwise.
std::size_t Differing(const std::vector<int16_t>& heard, std::ptrdiff_t start,
                      const std::vector<int16_t>& expected, std::ptrdiff_t from) {
    std::size_t differing = 0;
    for (std::ptrdiff_t i = from; i < static_cast<std::ptrdiff_t>(expected.size()); ++i)
        if (start + i >= static_cast<std::ptrdiff_t>(heard.size()) ||
            heard[static_cast<std::size_t>(start + i)] != expected[static_cast<std::size_t>(i)])
            ++differing;
    return differing;
}

void PrintLoops(PulseServer& server, const TemporaryFolder& folder) {
    const std::string song = folder / "tones.wav";
    const Sound source = SecondTones(6);
    WriteSound(song, source);
    const Passage loop{2 * 44100, 3 * 44100};
    const Sound alone = FramesOf(source, loop.start, loop.end);
    const std::ptrdiff_t from = 4410;  // the null sink may drop a stream's first milliseconds
    bool ranDry = false;

    const std::vector<int16_t> pass = Converted(folder, alone, 100, 200);
    std::vector<int16_t> passes;
    for (int n = 0; n < 20; ++n) passes.insert(passes.end(), pass.begin(), pass.end());
    const std::vector<int16_t> heard =
        HeardPasses(server, song, loop, 100, 200, PlayedPitch::kFollowsTempo, 20, {}, ranDry);
    const std::ptrdiff_t start = StartOf(heard, passes, from);
    std::printf(
        "a 1 s loop at 200 for 100, 20 passes, pitch follows: %s samples of %zu differ from the "
        "passage's copy repeated (goal: 0)%s\n",
        start == PTRDIFF_MIN ? "all"
                             : std::to_string(Differing(heard, start, passes, from)).c_str(),
        passes.size() - static_cast<std::size_t>(from), ranDry ? "; the server ran dry" : "");

    const std::vector<int16_t> kept =
        HeardPasses(server, song, loop, 100, 160, PlayedPitch::kKept, 21, {}, ranDry);
    // Each pass starts a stretcher afresh on the same frames: a stretch of one pass is found
    // again in the next, a period on.
    const double period = 44100 / 1.6;
    const auto sounding =
        std::find_if(kept.begin(), kept.end(), [](int16_t s) { return std::abs(s) > 2000; });
    const std::ptrdiff_t first =
        (sounding - kept.begin()) + static_cast<std::ptrdiff_t>(period / 2);
    double worst = 0;
    std::ptrdiff_t at = first;
    int found = 0;
    for (int n = 1; n < 20; ++n) {
        const auto next = std::search(kept.begin() + at + 1, kept.end(), kept.begin() + first,
                                      kept.begin() + first + 256);
        if (next == kept.end()) break;
        const std::ptrdiff_t now = next - kept.begin();
        worst = std::max(worst, std::abs(static_cast<double>(now - at) - period) / 44.1);
        at = now;
        ++found;
    }
    double quietest = 1e9;
    for (std::size_t i = static_cast<std::size_t>(first); i + 220 <= static_cast<std::size_t>(at);
         i += 220) {
        double loudest = 0;
        for (std::size_t k = i; k < i + 220; ++k)
            loudest = std::max(loudest, std::abs(static_cast<double>(kept[k])));
        quietest = std::min(quietest, loudest);
    }
    std::printf(
        "the same at 160, pitch kept: %d of 19 passes found again, their length off the loop's "
        "time at the tempo by at most %.3f ms (goal: 1); the quietest 5 ms at %.0f %% of the "
        "tone (a gap: 0)%s\n",
        found, worst, 100 * quietest / kSecondTonesLevel, ranDry ? "; the server ran dry" : "");

    std::vector<int16_t> stepped;
    for (const double to : {80.0, 90.0, 100.0, 100.0}) {
        const std::vector<int16_t> copy = Converted(folder, alone, 100, to);
        stepped.insert(stepped.end(), copy.begin(), copy.end());
    }
    const std::vector<int16_t> trained = HeardPasses(
        server, song, loop, 100, 80, PlayedPitch::kFollowsTempo, 4, SpeedSteps{10, 1}, ranDry);
    const std::ptrdiff_t trainedStart = StartOf(trained, stepped, from);
    std::printf(
        "the trainer, 80 to 100 by 10 a pass, pitch follows: %s samples of %zu differ from the "
        "passes' copies at 80, 90, 100, 100 (each step from its pass's first frame: goal 0)%s\n",
        trainedStart == PTRDIFF_MIN
            ? "all"
            : std::to_string(Differing(trained, trainedStart, stepped, from)).c_str(),
        stepped.size() - static_cast<std::size_t>(from), ranDry ? "; the server ran dry" : "");
}

// The CPU share of looping `loop` with the pitch kept and the click on, over `seconds`.
double LoopingCpuShare(const std::string& song, Passage loop, double seconds) {
    QuietSink sink;
    Player player(sink);
    player.SetLoop(loop);
    ClickBeats beats;
    for (int64_t at = loop.start; at < loop.end; at += 22050) beats.frames.push_back(at);
    beats.beatsPerBar = 4;
    player.SetClick(beats);
    player.Play(song, 100, 125, PlayedPitch::kKept);
    std::this_thread::sleep_for(500ms);
    const double cpu = CpuSeconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (CpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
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
    PrintLoops(server, folder);
    std::printf(
        "CPU while looping 8 s with the pitch kept and the click on, share of one core: %.2f %% "
        "(goal: 10)\n",
        100 * LoopingCpuShare(song, {10 * 44100, 18 * 44100}, 10));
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
