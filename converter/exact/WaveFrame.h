// 16-bit stereo frames as a WAV file's bytes hold them (little-endian, left first): the output
// frame made from a pair of neighbouring input frames, and its four bytes. Where the bytes come
// from and go to is the caller's.
#pragma once

#include <cstdint>

#include "resampling/Interpolation.h"

namespace wave_frame {

inline constexpr int64_t kSize = 4;  // two 16-bit samples

inline int16_t SampleAt(const uint8_t* bytes) {
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

// The output frame at fraction t between the two input frames in pair (8 bytes).
inline StereoSample FrameAt(const uint8_t* pair, double t) {
    const StereoSample from{SampleAt(pair), SampleAt(pair + 2)};
    if (t == 0) return from;  // frame n itself, exactly
    return Interpolate(t, HasShortFraction(t), from, {SampleAt(pair + 4), SampleAt(pair + 6)});
}

inline void Store(uint8_t* at, StereoSample frame) {
    const auto left = static_cast<uint16_t>(frame.left);
    const auto right = static_cast<uint16_t>(frame.right);
    at[0] = static_cast<uint8_t>(left);
    at[1] = static_cast<uint8_t>(left >> 8);
    at[2] = static_cast<uint8_t>(right);
    at[3] = static_cast<uint8_t>(right >> 8);
}

}  // namespace wave_frame
