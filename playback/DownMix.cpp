/*
 * Decides whether a song's channels must be mixed to stereo here and, if so, gives each channel
 * one weight per side. For settles the weights once; Apply only multiplies and sums with them and
 * keeps nothing between calls, so a stream can be mixed in blocks of any size. Both weight vectors
 * hold one entry per channel, and their length is the stride of the input frames.
 */
#include "playback/DownMix.h"

#include <algorithm>
#include <cmath>

namespace {

bool OnTheLeft(pa_channel_position_t place) {
    switch (place) {
        case PA_CHANNEL_POSITION_FRONT_LEFT:
        case PA_CHANNEL_POSITION_REAR_LEFT:
        case PA_CHANNEL_POSITION_SIDE_LEFT:
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
        case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
        case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
            return true;
        default:
            return false;
    }
}

bool OnTheRight(pa_channel_position_t place) {
    switch (place) {
        case PA_CHANNEL_POSITION_FRONT_RIGHT:
        case PA_CHANNEL_POSITION_REAR_RIGHT:
        case PA_CHANNEL_POSITION_SIDE_RIGHT:
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
        case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
        case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
            return true;
        default:
            return false;
    }
}

bool Auxiliary(pa_channel_position_t place) {
    return place >= PA_CHANNEL_POSITION_AUX0 && place <= PA_CHANNEL_POSITION_AUX31;
}

}  // namespace

std::optional<DownMix> DownMix::For(const std::vector<pa_channel_position_t>& speakers,
                                    int channels) {
    // A map whose length differs from the channel count also leads to a mix.
    const bool placed = static_cast<int>(speakers.size()) == channels &&
                        channels <= static_cast<int>(PA_CHANNELS_MAX) &&
                        std::none_of(speakers.begin(), speakers.end(), Auxiliary);
    if (placed) return std::nullopt;
    DownMix mix;
    for (int c = 0; c < channels; ++c) {
        // Channels past the end of a short map count as auxiliary, so they go to both sides.
        const pa_channel_position_t place = c < static_cast<int>(speakers.size())
                                                ? speakers[static_cast<std::size_t>(c)]
                                                : PA_CHANNEL_POSITION_AUX0;
        const float both = 1 / std::sqrt(2.0f);
        mix.left_.push_back(OnTheLeft(place) ? 1.0f : OnTheRight(place) ? 0.0f : both);
        mix.right_.push_back(OnTheRight(place) ? 1.0f : OnTheLeft(place) ? 0.0f : both);
    }
    // Weights are scaled by power, not by sum: four auxiliary channels give 4 * 0.5 = 2, so each
    // 0.707 becomes 0.5. A side at or below 1 stays as it is, which also avoids dividing by zero.
    for (std::vector<float>* side : {&mix.left_, &mix.right_}) {
        float power = 0;
        for (const float share : *side) power += share * share;
        if (power > 1)
            for (float& share : *side) share /= std::sqrt(power);
    }
    return mix;
}

// `out` needs room for 2 * `frames` floats; sums are not clipped here.
void DownMix::Apply(const float* in, int64_t frames, float* out) const {
    const auto channels = static_cast<int64_t>(left_.size());
    for (int64_t k = 0; k < frames; ++k) {
        const float* frame = in + k * channels;
        float left = 0, right = 0;
        for (int64_t c = 0; c < channels; ++c) {
            left += frame[c] * left_[static_cast<std::size_t>(c)];
            right += frame[c] * right_[static_cast<std::size_t>(c)];
        }
        out[2 * k] = left;
        out[2 * k + 1] = right;
    }
}
