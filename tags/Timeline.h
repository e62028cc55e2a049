// Where a moment of the source falls in a copy played `speed` times as fast: its frame or
// millisecond divided by the speed, to the nearest, within 32 bits as the tag formats count.
#pragma once

#include <cmath>
#include <cstdint>

inline unsigned int MovedPosition(unsigned int position, double speed) {
    const double moved = std::nearbyint(position / speed);
    return moved >= 4294967295.0 ? 4294967295U : static_cast<unsigned int>(moved);
}
