/*
 * Prints the tempo heard from the sound input as lines on standard output. ListenTo reports to a
 * SecondLines object, which formats the lines and queues them under a mutex; the main thread takes
 * them out in batches, writes and flushes them. The loss of the input travels the same way as a
 * message. The loop ends at the time limit, a failed write, the loss or a stop signal.
 */
#include "cli/HeardTempoLines.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/StopSignals.h"
#include "recording/Listening.h"

namespace {

// The lines of whole seconds, from the input's thread to the main one.
class SecondLines : public ListeningSink {
public:
    // Formats before taking the lock, so the mutex is held just for the push. A missing tempo
    // gives '-' in both fields.
    void Looked(double seconds, const HeardTempo& tempo, const std::vector<double>&) override {
        // Looks between whole seconds are dropped: 2.5 gives no line, 3.0 does.
        if (seconds != std::floor(seconds)) return;
        char line[64];
        if (tempo.bpm)
            std::snprintf(line, sizeof line, "%.0f\t%.3f\t%.2f\n", seconds, *tempo.bpm,
                          tempo.confidence);
        else
            std::snprintf(line, sizeof line, "%.0f\t-\t-\n", seconds);
        const std::lock_guard lock(mutex_);
        lines_.push_back({seconds, line});
        changed_.notify_one();
    }
    void Lost(const std::string& message) override {
        const std::lock_guard lock(mutex_);
        lost_ = message;
        changed_.notify_one();
    }

    struct Line {
        double seconds;
        std::string text;
    };
    // Waits a little for a line or the loss; what came, and the loss if it came.
    std::deque<Line> Next(std::optional<std::string>& lost) {
        std::unique_lock lock(mutex_);
        // A stop is heard through its flag: the wait is short.
        changed_.wait_for(lock, std::chrono::milliseconds(50),
                          [&] { return !lines_.empty() || lost_; });
        // Copied, not cleared: once the input is lost, later calls report it too.
        lost = lost_;
        // Takes the whole queue and leaves an empty one, so writing happens without the lock.
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Line> lines_;
    std::optional<std::string> lost_;
};

}  // namespace

int PrintHeardTempo(const Arguments& arguments, std::FILE* errors) {
    // Declared before the listening, hence destroyed after it: the sink must outlive what reports
    // to it.
    SecondLines lines;
    std::unique_ptr<Listening> listening;
    try {
        listening = ListenTo(arguments.input, arguments.range.value_or(TempoRange{}), lines);
    } catch (const Exception& error) {
        std::fprintf(errors, "tempolot-convert: %s\n", error.what());
        return 1;
    }
    for (;;) {
        std::optional<std::string> lost;
        for (const auto& [seconds, text] : lines.Next(lost)) {
            // Cleared first, so that a failure which sets no errno is told apart and reported as
            // EIO.
            errno = 0;
            if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
                const int failure = errno != 0 ? errno : EIO;
                listening.reset();
                // After a stop signal a failed write is no error of its own and ends with 0.
                if (StopSignal().load() != 0) return 0;
                std::fprintf(errors, "tempolot-convert: Standardausgabe: %s\n",
                             InOutError(failure).what());
                return 1;
            }
            // Tested after the write, so --for 10 still prints the line of second 10.
            if (arguments.listenSeconds && seconds >= *arguments.listenSeconds) return 0;
        }
        // Lines queued before the loss have been written by now.
        if (lost) {
            listening.reset();
            std::fprintf(errors, "tempolot-convert: %s\n", lost->c_str());
            return 1;
        }
        if (StopSignal().load() != 0) return 0;
    }
}
