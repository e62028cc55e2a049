// How alive the converter window stays while it converts: a timer on the window's thread, due
// every 10 ms, records the gaps between its turns during a conversion with the pitch kept (ten
// minutes of music, about 50 s of work), and prints the longest and the 99th percentile. Then,
// unless "--no-stop" is given, the time from a click on "Abbrechen" to the window being ready
// again, at several points of a conversion.
//   window_bench [SOURCE.wav] [--no-stop]   (default: ten minutes made up here, in a temporary
//   folder)
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/DirectAudioWork.h"
#include "app/Unit2.h"
#include "tests/support/SoundSamples.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Chords over a kick and hats, 16-bit stereo at 44.1 kHz: what the stretcher meets in songs.
void WriteSong(const std::string& path, int seconds) {
    const int rate = 44100;
    Sound song{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, {}};
    std::mt19937 random(7);
    std::normal_distribution<double> white(0, 1);
    const double beat = 0.5;
    for (int64_t i = 0; i < int64_t{seconds} * rate; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double inBeat = std::fmod(t, beat);
        const int bar = static_cast<int>(t / (4 * beat));
        const double root = (bar % 2 ? 220.0 : 196.0);
        double s = 0.1 * (std::sin(2 * M_PI * root * t) + std::sin(2 * M_PI * root * 1.26 * t) +
                          std::sin(2 * M_PI * root * 1.5 * t));
        s += 0.5 * std::sin(2 * M_PI * 60 * inBeat) * std::exp(-inBeat * 20);
        s += 0.05 * white(random) * std::exp(-std::fmod(t, beat / 2) * 80);
        const auto sample = static_cast<int16_t>(std::clamp(s, -1.0, 1.0) * 30000);
        song.samples.push_back(sample);
        song.samples.push_back(sample);
    }
    WriteSound(path, song);
}

// The gaps between a timer's turns while `during` runs.
std::vector<double> GapsDuring(const std::function<void()>& during) {
    std::vector<double> gaps;
    Clock::time_point last = Clock::now();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        gaps.push_back(Milliseconds(now - last));
        last = now;
    });
    tick.start();
    last = Clock::now();
    during();
    gaps.push_back(Milliseconds(Clock::now() - last));
    return gaps;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::string source;
    bool stops = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-stop")
            stops = false;
        else
            source = argv[i];
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("window_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    if (source.empty()) {
        source = (folder / "song.wav").string();
        WriteSong(source, 600);
    }
    const DirectAudioWork work;
    TForm2 window(work);
    window.show();
    window.findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(source));
    window.findChild<QLineEdit*>("Edit2")->setText(
        QString::fromStdString((folder / "out.wav").string()));
    window.findChild<QLineEdit*>("Edit3")->setText("120");
    window.findChild<QLineEdit*>("Edit4")->setText("126");
    window.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    QPushButton* start = window.findChild<QPushButton*>("Button3");
    QPushButton* close = window.findChild<QPushButton*>("Button4");

    const Clock::time_point began = Clock::now();
    const std::vector<double> gaps = GapsDuring([&] { start->click(); });
    const double seconds = Milliseconds(Clock::now() - began) / 1000;
    std::printf("conversion with the pitch kept: %.1f s\n", seconds);
    std::printf(
        "window's loop, gaps between 10 ms turns: longest %.1f ms, 99th percentile %.1f ms, "
        "median %.1f ms (%zu turns)\n",
        *std::max_element(gaps.begin(), gaps.end()), Percentile(gaps, 0.99), Percentile(gaps, 0.5),
        gaps.size());

    if (stops) {
        // "Abbrechen" clicked `after` seconds into the work that `button` starts.
        const auto stopLatencies = [&](QPushButton* button, const std::vector<double>& points) {
            std::vector<double> latencies;
            for (const double after : points) {
                Clock::time_point clicked;
                QTimer::singleShot(static_cast<int>(after * 1000), [&] {
                    clicked = Clock::now();
                    close->click();
                });
                button->click();
                latencies.push_back(Milliseconds(Clock::now() - clicked));
            }
            return latencies;
        };
        const auto print = [](const char* what, const std::vector<double>& points,
                              const std::vector<double>& latencies) {
            std::printf("%s, Abbrechen until ready again (after", what);
            for (const double p : points) std::printf(" %.1f", p);
            std::printf(" s):");
            for (const double l : latencies) std::printf(" %.1f", l);
            std::printf(" ms; longest %.1f ms\n",
                        *std::max_element(latencies.begin(), latencies.end()));
        };
        const std::vector<double> converting{0.5, 2.0, 5.0, 10.0, 20.0};
        print("conversion", converting, stopLatencies(start, converting));
        QPushButton* detect = window.findChild<QPushButton*>("Button5");
        const Clock::time_point detecting = Clock::now();
        detect->click();
        const double detectSeconds = Milliseconds(Clock::now() - detecting) / 1000;
        std::printf("detection: %.2f s\n", detectSeconds);
        std::vector<double> points;
        for (const double share : {0.2, 0.5, 0.8, 0.95}) points.push_back(share * detectSeconds);
        print("detection", points, stopLatencies(detect, points));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
