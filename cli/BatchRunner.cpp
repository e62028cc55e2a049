#include "cli/BatchRunner.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "converter/ConvertWaveTempo.h"
#include "platform/Exceptions.h"

namespace {

constexpr const char* kProgram = "tempolot-convert";

// Thrown out of a progress report to end a conversion that is to stop.
struct Stopped {};

class BarSink : public ProgressSink {
public:
    BarSink(ProgressDisplay& display, ProgressDisplay::Bar* bar, const std::atomic<int>& stop)
        : display_(display), bar_(bar), stop_(stop) {}

    void Report(int64_t percent) override {
        if (stop_.load() != 0) throw Stopped();
        display_.Update(bar_, static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    }
    void Finished() override {}

private:
    ProgressDisplay& display_;
    ProgressDisplay::Bar* bar_;
    const std::atomic<int>& stop_;
};

// Whether the file was converted; an error is said for the file it is about.
bool ConvertOne(const Conversion& c, bool force, ProgressDisplay& display,
                const std::atomic<int>& stop) {
    std::error_code ignored;
    if (!force && std::filesystem::exists(c.target, ignored)) {
        display.Say(std::string(kProgram) + ": " + c.target +
                    ": Die Zieldatei gibt es schon; --force ersetzt sie");
        return false;
    }
    ProgressDisplay::Bar* bar = display.Begin(c.source);
    BarSink sink(display, bar, stop);
    try {
        ConvertWaveTempo(c.source, c.target, c.sourceTempo, c.targetTempo, sink);
    } catch (const std::exception& error) {  // the converter's German messages
        display.Finish(bar, "");
        display.Say(std::string(kProgram) + ": " + c.source + ": " + error.what());
        return false;
    } catch (const Stopped&) {
        display.Finish(bar, "");
        return false;
    }
    display.Finish(bar, c.source + " -> " + c.target);
    return true;
}

}  // namespace

BatchResult RunConversions(const std::vector<Conversion>& conversions, int jobs, bool force,
                           ProgressDisplay& display, const std::atomic<int>& stop) {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    int running = 0;
    BatchResult result;
    auto worker = [&] {
        std::unique_lock lock(mutex);
        while (next < conversions.size() && stop.load() == 0) {
            const Conversion& c = conversions[next++];
            lock.unlock();
            const bool converted = ConvertOne(c, force, display, stop);
            lock.lock();
            ++(converted ? result.converted : result.failed);
        }
        --running;
        changed.notify_all();
    };
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(conversions.size())));
    std::vector<std::thread> workers;
    running = threads;
    for (int i = 0; i < threads; ++i) workers.emplace_back(worker);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            display.Redraw();
            lock.lock();
        }
    }
    for (std::thread& w : workers) w.join();
    return result;
}
