#include "playback/KeptPitchRender.h"

#include <algorithm>
#include <cmath>

namespace {

using Stretcher = RubberBand::RubberBandStretcher;

constexpr int kBlock = 512;  // frames fed at most at once, so a new ratio is heard soon

}  // namespace

KeptPitchRender::KeptPitchRender(SourceFeed& feed, double q, int64_t position, StretchEngine engine)
    : feed_(feed),
      stretcher_(static_cast<size_t>(feed.info().samplerate),
                 static_cast<size_t>(feed.info().channels),
                 Stretcher::OptionProcessRealTime | Stretcher::OptionWindowShort |
                     (engine == StretchEngine::kFiner ? Stretcher::OptionEngineFiner
                                                      : Stretcher::OptionEngineFaster),
                 1.0 / (1.0 + q)),
      unit_(feed.integerBits() > 0 ? std::ldexp(1.0f, feed.integerBits() - 1) : 1.0f),
      next_(position),
      timeRatio_(1.0 / (1.0 + q)),
      planes_(static_cast<std::size_t>(feed.info().channels)),
      lastFed_(planes_.size(), 0.0f),
      pointers_(planes_.size()) {
    stretcher_.setMaxProcessSize(kBlock);
    for (auto& plane : planes_) plane.resize(kBlock);
    for (std::size_t c = 0; c < planes_.size(); ++c) pointers_[c] = planes_[c].data();
    // Silence before the start, so that the first frame heard is the source's first.
    ProcessSilence(static_cast<int64_t>(stretcher_.getPreferredStartPad()));
    toDrop_ = static_cast<int64_t>(stretcher_.getStartDelay());
}

void KeptPitchRender::SetQ(double q) {
    timeRatio_ = 1.0 / (1.0 + q);
    stretcher_.setTimeRatio(timeRatio_);
}

int64_t KeptPitchRender::position() const {
    // What is fed but not heard yet, in source frames.
    const double queued = (static_cast<double>(stretcher_.available()) + toDrop_) / timeRatio_;
    return std::max<int64_t>(0, next_ - static_cast<int64_t>(queued));
}

void KeptPitchRender::ProcessSilence(int64_t frames) {
    for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0.0f);
    for (int64_t left = frames; left > 0;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(left, kBlock));
        stretcher_.process(pointers_.data(), n, false);
        left -= static_cast<int64_t>(n);
    }
}

bool KeptPitchRender::done() const { return fedToTheEnd_ && stretcher_.available() < 0; }

// Feeds up to `frames` source frames that the feed holds; fewer where it has not decoded them.
// At the end of the source the stretcher hears that no more come.
void KeptPitchRender::Feed(int64_t frames) {
    const int channels = feed_.info().channels;
    const int64_t left = feed_.end() - next_;
    if (left <= 0) {
        DieAway();
        // Silence after the end brings the last frames out of the stretcher's window.
        ProcessSilence(static_cast<int64_t>(stretcher_.getPreferredStartPad() +
                                            stretcher_.getStartDelay() / timeRatio_));
        stretcher_.process(pointers_.data(), 0, true);
        fedToTheEnd_ = true;
        return;
    }
    int64_t held = 0;
    const float* from = feed_.Frames(next_, std::min<int64_t>({frames, kBlock, left}), held);
    if (held == 0) return;
    for (int64_t i = 0; i < held; ++i)
        for (int c = 0; c < channels; ++c) planes_[c][i] = from[i * channels + c] / unit_;
    for (int c = 0; c < channels; ++c) lastFed_[c] = planes_[c][held - 1];
    stretcher_.process(pointers_.data(), static_cast<size_t>(held), false);
    next_ += held;
}

// A song that stops on a loud frame would stop dead in the stretcher's output too: its last
// frame dies away over 5 ms first.
void KeptPitchRender::DieAway() {
    const int64_t frames = std::max(1, feed_.info().samplerate / 200);
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min<int64_t>(frames - done, kBlock);
        for (int64_t i = 0; i < n; ++i) {
            const float left =
                static_cast<float>(frames - 1 - done - i) / static_cast<float>(frames);
            for (std::size_t c = 0; c < planes_.size(); ++c) planes_[c][i] = lastFed_[c] * left;
        }
        stretcher_.process(pointers_.data(), static_cast<size_t>(n), false);
        done += n;
    }
}

int64_t KeptPitchRender::Render(float* out, int64_t count) {
    const int channels = feed_.info().channels;
    int64_t made = 0;
    while (made < count) {
        // The stretcher says how much it wants before it gives more.
        int guard = 0;
        while (stretcher_.available() <= 0 && guard++ < 16) {
            const auto wanted = static_cast<int64_t>(stretcher_.getSamplesRequired());
            const int64_t before = next_;
            if (fedToTheEnd_) break;
            Feed(std::max<int64_t>(wanted, 1));
            if (next_ == before && !fedToTheEnd_) break;  // nothing decoded yet
        }
        const int available = stretcher_.available();
        if (available <= 0) break;
        if (toDrop_ > 0) {
            const auto n = static_cast<size_t>(std::min<int64_t>({toDrop_, available, kBlock}));
            stretcher_.retrieve(pointers_.data(), n);
            toDrop_ -= static_cast<int64_t>(n);
            continue;
        }
        const auto n = static_cast<size_t>(std::min<int64_t>({count - made, available, kBlock}));
        stretcher_.retrieve(pointers_.data(), n);
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                out[(made + static_cast<int64_t>(i)) * channels + c] = planes_[c][i] * unit_;
        made += static_cast<int64_t>(n);
    }
    std::fill(out + made * channels, out + count * channels, 0.0f);
    return made;
}
