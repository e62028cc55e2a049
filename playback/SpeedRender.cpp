/*
 * Resamples a feed by stepping a fractional source position and mixing the two frames around it.
 * position_ and stepFirst_ carry over between calls, so renders join up and SetQ changes the step
 * without moving the place. A render that runs out of frames fills the rest with silence and
 * returns how many it made.
 */
#include "playback/SpeedRender.h"

#include <algorithm>
#include <cmath>

#include "resampling/Interpolation.h"
#include "resampling/SampleMix.h"

namespace {

constexpr int64_t kMostFramesAsked = 1 << 16;

}  // namespace

// From position 0 the first output is frame 0 itself; any other start counts as already played, so
// the first output lies one step on.
SpeedRender::SpeedRender(SourceFeed& feed, double q, double position)
    : feed_(feed),
      q_(q),
      stepper_(std::in_place, q),
      position_(position),
      stepFirst_(position != 0) {}

void SpeedRender::SetQ(double q) {
    q_ = q;
    stepper_.emplace(q);
}

int64_t SpeedRender::Render(float* out, int64_t count) {
    const int channels = feed_.info().channels;
    const int bits = feed_.integerBits();
    // The 16 for float sources only satisfies the constructor; margins is consulted for integers
    // alone.
    const TieMargins margins(bits > 0 ? bits : 16);
    // The frames this render reads, asked for at once; a step beyond them asks again.
    const auto span = static_cast<int64_t>(
        std::min(static_cast<double>(kMostFramesAsked), static_cast<double>(count) * (q_ + 1) + 3));
    const int64_t end = feed_.end();
    int64_t first = static_cast<int64_t>(position_), held = 0;
    const float* frames = feed_.Frames(first, span, held);
    for (int64_t k = 0; k < count; ++k) {
        const double at = stepFirst_ ? stepper_->Next(position_) : position_;
        const auto n = static_cast<int64_t>(at);
        // An output needs frames n and n + 1: with frames 100 to 149 held, n = 149 asks again.
        if (n < first || n + 2 > first + held) {
            first = n;
            frames = feed_.Frames(first, span, held);
        }
        // Not decoded yet, or past the end: silence, and the same frame again next time.
        if (n >= end || n + 2 > first + held) {
            if (n >= end) position_ = at;
            std::fill(out + k * channels, out + count * channels, 0.0f);
            return k;
        }
        const float* pair = frames + (n - first) * channels;
        stepFirst_ = true;
        position_ = at;
        const double t = at - static_cast<double>(n);
        float* o = out + k * channels;
        for (int c = 0; c < channels; ++c) {
            if (bits > 0)
                o[c] = static_cast<float>(
                    RoundedIntegerMix(t, static_cast<int32_t>(pair[c]),
                                      static_cast<int32_t>(pair[channels + c]), margins.At(t)));
            else
                o[c] = static_cast<float>(ExtendedMix(t, pair[c], pair[channels + c]));
        }
    }
    return count;
}
