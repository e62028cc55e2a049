// A song's channels mixed into two where the sound server would drop some: channels that stand
// for no speaker (auxiliary ones, which the server mixes into nothing), or more than the 32 it
// takes. Each channel on the left goes left, on the right right, any other into both; each side
// is scaled so that channels that differ keep their loudness (what sums beyond full scale is
// clipped when stored). Where every channel has its speaker the server's own mixing
// is better, and none is made.
#pragma once

#include <pulse/channelmap.h>

#include <cstdint>
#include <optional>
#include <vector>

class DownMix {
public:
    // None where the server takes the channels as they are.
    static std::optional<DownMix> For(const std::vector<pa_channel_position_t>& speakers,
                                      int channels);

    // `frames` frames of the song's channels from `in` into stereo frames at `out`.
    void Apply(const float* in, int64_t frames, float* out) const;

private:
    std::vector<float> left_, right_;  // each channel's share of a side
};
