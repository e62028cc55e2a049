#include "app/QueuedProgress.h"

#include <utility>

void QueuedProgress::Report(int64_t percent) {
    Working();
    // The exact path reports many times per percent; the window needs each value once.
    if (percent == shown_) return;
    shown_ = percent;
    Post([this, percent] { window_.Report(percent); });
}

void QueuedProgress::Warning(const std::string& message) {
    Post([this, message] { window_.Warning(message); });
}

void QueuedProgress::Finished() {
    Post([this] { window_.Finished(); });
}

void QueuedProgress::PathChosen(ConversionPath path) {
    Post([this, path] { window_.PathChosen(path); });
}

void QueuedProgress::Working() {
    if (stop_.load()) throw WorkStopped();
}

void QueuedProgress::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}
