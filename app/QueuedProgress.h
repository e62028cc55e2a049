// The sink handed to work on a worker thread: each new percentage, the warning, the path chosen
// and the finish go to `window` (a sink used on its own thread) as queued calls, so that nothing
// touches a widget from the worker. Stop, from any thread, makes the work's next Report or
// Working throw WorkStopped.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "converter/ProgressSink.h"

// Thrown out of the work's progress to end it; not an error.
struct WorkStopped {};

class QueuedProgress : public ProgressSink {
public:
    // `context` lives on the window's thread and outlives the work.
    QueuedProgress(QObject& context, ProgressSink& window) : context_(context), window_(window) {}

    void Report(int64_t percent) override;
    void Warning(const std::string& message) override;
    void Finished() override;
    void PathChosen(ConversionPath path) override;
    void Working() override;

    void Stop() { stop_ = true; }

private:
    void Post(std::function<void()> call);

    QObject& context_;
    ProgressSink& window_;
    std::atomic<bool> stop_{false};
    int64_t shown_ = -1;  // the last percentage handed on, read by the worker alone
};
