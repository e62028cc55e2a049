/*
 * Makes output frames by walking a fractional position over the feed's frames and mixing the two
 * neighbours of each position. Render fetches a window of source frames, steps the position once
 * per frame and commits the step only when the frame can be made. End and Count bound it, and done
 * reads the same two.
 */
#include "playback/SpeedRender.h"

#include <algorithm>
#include <cmath>

#include "converter/OutputFrames.h"
#include "resampling/Interpolation.h"
#include "resampling/SampleMix.h"

namespace {

constexpr int64_t kMostFramesAsked = 1 << 16;

}  // namespace

SpeedRender::SpeedRender(SourceFeed& feed, double q, int64_t origin, std::optional<int64_t> end)
    : feed_(feed), q_(q), stepper_(std::in_place, q), origin_(origin), end_(end) {}

void SpeedRender::SetQ(double q) {
    q_ = q;
    stepper_.emplace(q);
    ratioChanged_ = true;
}

int64_t SpeedRender::End() const {
    const int64_t songEnd = feed_.end();
    return end_ ? std::min(*end_, songEnd) : songEnd;
}

// The total holds only for one ratio from the origin on, so any SetQ, even to the same q, drops it
// and the end position alone decides.
std::optional<int64_t> SpeedRender::Count() const {
    if (ratioChanged_) return std::nullopt;
    return OutputFrames(std::max<int64_t>(0, End() - origin_), q_);
}

bool SpeedRender::done() const {
    const std::optional<int64_t> count = Count();
    return position() >= End() || (count && given_ >= *count);
}

int64_t SpeedRender::Render(float* out, int64_t asked) {
    int64_t count = asked;
    const int channels = feed_.info().channels;
    const int bits = feed_.integerBits();
    const TieMargins margins(bits > 0 ? bits : 16);
    // The frames this render reads, asked for at once; a step beyond them asks again.
    const auto span = static_cast<int64_t>(
        std::min(static_cast<double>(kMostFramesAsked), static_cast<double>(count) * (q_ + 1) + 3));
    const int64_t end = End();
    const bool cutShort = end < feed_.end();  // the frame at the end is the span's silence
    if (const std::optional<int64_t> total = Count())
        count = std::clamp<int64_t>(*total - given_, 0, count);
    int64_t first = position(), held = 0;
    const float* frames = feed_.Frames(first, span, held);
    for (int64_t k = 0; k < count; ++k) {
        const double at = stepFirst_ ? stepper_->Next(position_) : position_;
        const int64_t n = origin_ + static_cast<int64_t>(at);
        // The last frame of a span ending inside the song needs no successor from the feed, so it
        // does not wait for frame `end` to be decoded.
        const int64_t needed = cutShort && n + 1 == end ? 1 : 2;
        if (n < first || n + needed > first + held) {
            first = n;
            frames = feed_.Frames(first, span, held);
        }
        // Not decoded yet, or past the end: silence, and the same frame again next time.
        if (n >= end || n + needed > first + held) {
            // Past the end the step is kept, so that position() reaches End() and done() turns
            // true; while waiting it is not, and the next call repeats it.
            if (n >= end) position_ = at;
            std::fill(out + k * channels, out + asked * channels, 0.0f);
            return k;
        }
        const float* pair = frames + (n - first) * channels;
        if (needed == 1) {
            // Assigning shrinks the vector to one frame first, so the resize fills the second with
            // zeros each time.
            lastPair_.assign(pair, pair + channels);
            lastPair_.resize(static_cast<std::size_t>(2 * channels), 0.0f);
            pair = lastPair_.data();
        }
        stepFirst_ = true;
        position_ = at;
        ++given_;
        // With q = 0.25 the positions run 0, 1.25, 2.5: the third frame has t = 0.5, and integer
        // samples 10 and 13 give 11.5, rounded to the even 12.
        const double t = at - std::floor(at);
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
    std::fill(out + count * channels, out + asked * channels, 0.0f);
    return count;
}
