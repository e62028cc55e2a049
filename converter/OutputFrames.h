// How many frames a conversion writes: the speed change's count N / (q + 1), cut, for a source of
// N frames; every path writes exactly this many.
#pragma once

#include <cstdint>

#include "converter/ConverterMessages.h"
#include "platform/FloatingPoint.h"
#include "platform/Refused.h"

inline int64_t OutputFrames(int64_t frames, double q) {
    return Cut(Divide(static_cast<Extended>(frames), static_cast<Extended>(q) + 1));
}

// The same for a decoded source, refusing what would give no file.
inline int64_t DecodedOutputFrames(int64_t frames, double q) {
    const int64_t outputFrames = OutputFrames(frames, q);
    // An empty source fails as on the exact path, whose first report divides by zero.
    if (frames == 0) throw FloatDivisionByZero();
    // Some encoders (FLAC's) write not even a header without a frame: no file at all, then.
    if (outputFrames == 0) throw Refused(converter_messages::kNoOutputFrames);
    return outputFrames;
}
