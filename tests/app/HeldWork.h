// The window's work as it is (its player in sight, HeardWork.h), but once armed, held after its
// first report past a mark until the test releases it: work under way that cannot end before the
// test has sent its input, however busy the machine. A held report waits at most a minute,
// against a hang; a test that never released it then finds its input unsent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "tests/app/HeardWork.h"

class HeldWork : public HeardWork {
public:
    // Holds the next work after it reports more than `percent`.
    void HoldPast(int64_t percent) {
        released_ = false;
        holdPast_ = percent;
    }
    void Release() { released_ = true; }

    void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                          double sourceTempo, double targetTempo, ProgressSink& sink,
                          Pitch pitch) const override {
        HeldSink held(sink, *this);
        DirectAudioWork::ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, held,
                                          pitch);
    }
    TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink) const override {
        HeldSink held(sink, *this);
        return DirectAudioWork::DetectTempo(path, held);
    }

private:
    struct HeldSink : ProgressSink {
        HeldSink(ProgressSink& sink, const HeldWork& work) : to(sink), work(work) {}
        void Report(int64_t percent) override {
            to.Report(percent);
            if (percent <= work.holdPast_) return;
            const auto start = std::chrono::steady_clock::now();
            while (!work.released_ && std::chrono::steady_clock::now() - start < kGuard)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        void Warning(const std::string& message) override { to.Warning(message); }
        void Finished() override { to.Finished(); }
        void PathChosen(ConversionPath path) override { to.PathChosen(path); }
        void Working() override { to.Working(); }

        ProgressSink& to;
        const HeldWork& work;
    };

    static constexpr std::chrono::seconds kGuard{60};
    std::atomic<int64_t> holdPast_{std::numeric_limits<int64_t>::max()};
    std::atomic<bool> released_{true};
};
