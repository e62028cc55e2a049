#include "app/QueuedProgress.h"

void QueuedProgress::Report(int64_t percent) {
    Working();
    // The exact path reports many times per percent; the window needs each value once.
    if (percent == shown_) return;
    shown_ = percent;
    toWindow_.Post([this, percent] { window_.Report(percent); });
}

void QueuedProgress::Warning(const std::string& message) {
    toWindow_.Post([this, message] { window_.Warning(message); });
}

void QueuedProgress::Finished() {
    toWindow_.Post([this] { window_.Finished(); });
}

void QueuedProgress::PathChosen(ConversionPath path) {
    toWindow_.Post([this, path] { window_.PathChosen(path); });
}

void QueuedProgress::Working() {
    if (stop_.load()) throw WorkStopped();
}
