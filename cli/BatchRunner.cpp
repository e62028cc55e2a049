/*
 * Works through a list of files with a pool of threads and counts how their tasks ended. The
 * workers share one mutex: under it they take the next index and count an outcome, while the task
 * itself runs unlocked. RunOne turns a task's errors and its stop into an outcome, with a message
 * for the errors. The calling thread redraws the bars meanwhile and adds up what is left once the
 * workers are joined.
 */
#include "cli/BatchRunner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kProgram = "tempolot-convert";

// Thrown out of a progress report to end a task that is to stop.
struct Stopped {};

class BarSink : public ProgressSink {
public:
    // Keeps references to the file name and the stop flag, so both must outlive the sink; RunOne
    // holds it on its stack for one task.
    BarSink(ProgressDisplay& display, ProgressDisplay::Bar* bar, const std::string& file,
            const std::atomic<int>& stop)
        : display_(display), bar_(bar), file_(file), stop_(stop) {}

    void Report(int64_t percent) override {
        Working();
        // Clamped while still 64 bits wide, so that narrowing to int cannot change the value: 250
        // becomes 100, -3 becomes 0.
        display_.Update(bar_, static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    }
    void Working() override {
        // Stopped is no std::exception, so handlers for that type let it pass up to RunOne.
        if (stop_.load() != 0) throw Stopped();
    }
    void Warning(const std::string& message) override {
        display_.Say(std::string(kProgram) + ": " + file_ + ": Warnung: " + message);
    }
    void Finished() override {}

private:
    ProgressDisplay& display_;
    ProgressDisplay::Bar* bar_;
    const std::string& file_;
    const std::atomic<int>& stop_;
};

enum class Outcome { kDone, kFailed, kStopped };

// An error is said for the file it is about.
Outcome RunOne(const std::string& file, std::size_t index, ProgressDisplay& display,
               const std::atomic<int>& stop, const FileTask& task) {
    ProgressDisplay::Bar* bar = display.Begin(file);
    BarSink sink(display, bar, file, stop);
    std::string line;
    try {
        // A FileError is a std::exception too: its handler must come first, or the message would
        // name the source instead.
        line = task(index, sink);
    } catch (const FileError& error) {
        display.Finish(bar, "");
        display.Say(std::string(kProgram) + ": " + error.file() + ": " + error.what());
        return Outcome::kFailed;
    } catch (const std::exception& error) {  // the converter's German messages
        display.Finish(bar, "");
        display.Say(std::string(kProgram) + ": " + file + ": " + error.what());
        return Outcome::kFailed;
    } catch (const Stopped&) {
        display.Finish(bar, "");
        return Outcome::kStopped;
    }
    display.Finish(bar, line);
    return Outcome::kDone;
}

}  // namespace

BatchResult RunBatch(const std::vector<std::string>& files, int jobs, ProgressDisplay& display,
                     const std::atomic<int>& stop, const FileTask& task) {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    int running = 0;
    BatchResult result;
    auto worker = [&] {
        std::unique_lock lock(mutex);
        while (next < files.size() && stop.load() == 0) {
            // Taken under the lock, so no two workers get the same file.
            const std::size_t index = next++;
            lock.unlock();
            const Outcome outcome = RunOne(files[index], index, display, stop, task);
            lock.lock();
            if (outcome == Outcome::kDone) ++result.done;
            if (outcome == Outcome::kFailed) ++result.failed;
        }
        --running;
        changed.notify_all();
    };
    // Eight jobs for three files start three threads; no files still start one, which finds
    // nothing and ends.
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(files.size())));
    std::vector<std::thread> workers;
    // Set before the first thread starts, for a worker may end and count down at once.
    running = threads;
    for (int i = 0; i < threads; ++i) workers.emplace_back(worker);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            // Wakes when a worker ends, or after 100 ms to keep the bars moving.
            changed.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            display.Redraw();
            lock.lock();
        }
    }
    for (std::thread& w : workers) w.join();
    // Ten files with six done and one failed leave three.
    result.left = static_cast<int>(files.size()) - result.done - result.failed;
    return result;
}
