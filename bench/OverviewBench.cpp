// How soon the converter window shows a chosen song's overview: from the source being chosen (as
// a dialog or a drop chooses it) to the waveform painted, for a five-minute WAV and MP3, with the
// longest the window's thread was busy meanwhile (a timer due every millisecond records the gaps
// between its turns), the summary's size and the memory the process grew by; medians of 5.
//   overview_bench   (songs made up here, in a temporary folder; ffmpeg makes the MP3)
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DirectAudioWork.h"
#include "app/SongOverview.h"
#include "app/Unit2.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The process's resident memory now, in KiB.
long ResidentKibibytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Counts the overview's paints.
struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

struct Shown {
    double milliseconds, longestBusy;
    long grownKibibytes;  // the most the resident memory grew by meanwhile
};

// From choosing `song` to its waveform painted, and the longest gap between the timer's turns.
Shown ShowOverview(TForm2& window, SongOverview& overview, const std::string& song) {
    window.SetSourceFile("");
    QApplication::processEvents();
    Paints paints;
    overview.installEventFilter(&paints);
    double longest = 0;
    const long before = ResidentKibibytes();
    long most = before;
    Clock::time_point last = Clock::now();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, Milliseconds(now - last));
        most = std::max(most, ResidentKibibytes());
        last = Clock::now();  // the reading's own time is not the window's
    });
    tick.start();
    const Clock::time_point chosen = Clock::now();
    last = chosen;
    window.SetSourceFile(QString::fromStdString(song));
    int paintsBefore = 0;
    while (!overview.HasSummary() || paints.count == paintsBefore) {
        if (!overview.HasSummary()) paintsBefore = paints.count;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double shown = Milliseconds(Clock::now() - chosen);
    overview.removeEventFilter(&paints);
    return {shown, longest, most - before};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("overview_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "song.wav").string(), mp3 = (folder / "song.mp3").string();
    {
        const Sound mono = MakeSong({.bpm = 124, .seconds = 300, .bass = true, .noise = 0.01});
        Sound song{mono.format, 2, mono.rate, {}};
        for (const long double s : mono.samples) song.samples.insert(song.samples.end(), 2, s);
        WriteSound(wav, song);
    }
    malloc_trim(0);  // the made-up song's samples are not the overview's
    if (RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", wav, "-b:a", "192k", mp3})
            .status != 0) {
        std::fprintf(stderr, "ffmpeg did not make the MP3\n");
        return 1;
    }
    const DirectAudioWork work;
    TForm2 window(work);
    window.show();
    auto* overview = window.findChild<SongOverview*>("PaintBox2");
    std::printf(
        "the overview of a five-minute song, from choosing it to its waveform painted "
        "(medians of 5)\n");
    for (const auto& [name, song, goal] :
         {std::tuple{"WAV 16-bit stereo", wav, 100}, std::tuple{"MP3 192 kbit/s", mp3, 300}}) {
        std::vector<double> shown, busy;
        long grown = 0;
        for (int run = 0; run < 5; ++run) {
            const Shown once = ShowOverview(window, *overview, song);
            shown.push_back(once.milliseconds);
            busy.push_back(once.longestBusy);
            grown = std::max(grown, once.grownKibibytes);
        }
        std::printf(
            "%-18s %6.1f ms (goal: %d), the window's thread busy at most %5.1f ms at a time "
            "(goal: 16), resident memory up by at most %ld KiB while it was made\n",
            name, Median(shown), goal, *std::max_element(busy.begin(), busy.end()), grown);
    }
    const PeakSummary& summary = *overview->summary();
    std::printf("the summary held: %d columns x %d channels, %zu KiB (goal: 2048)\n",
                summary.columns, summary.channels,
                (summary.low.size() + summary.high.size()) * sizeof(float) / 1024);
    window.SetSourceFile("");
    std::filesystem::remove_all(folder);
    return 0;
}
