// The sink handed to work on a worker thread: each new percentage, the warning, the path chosen
// and the finish go to `window` (a sink used on its own thread) through a queue of calls to its
// thread, so that nothing touches a widget from the worker. Stop, from any thread, makes the work's
// next Report or Working throw WorkStopped.
#pragma once

#include <atomic>
#include <functional>

#include "converter/ProgressSink.h"
#include "platform/qt/CallQueue.h"

// Thrown out of the work's progress to end it; not an error.
struct WorkStopped {};

class QueuedProgress : public ProgressSink {
public:
    // `toWindow` belongs to the window's thread and runs every call before the sink goes.
    QueuedProgress(CallQueue& toWindow, ProgressSink& window)
        : toWindow_(toWindow), window_(window) {}

    void Report(int64_t percent) override;
    void Warning(const std::string& message) override;
    void Finished() override;
    void PathChosen(ConversionPath path) override;
    void Working() override;

    void Stop() { stop_ = true; }

private:
    CallQueue& toWindow_;
    ProgressSink& window_;
    std::atomic<bool> stop_{false};
    int64_t shown_ = -1;  // the last percentage handed on, read by the worker alone
};
