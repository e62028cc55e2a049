// A passage of a source to practise: frames [start, end), played round and round by a player
// while its loop is on, or written alone by the converter.
#pragma once

#include <cstdint>

struct Passage {
    int64_t start = 0;
    int64_t end = 0;

    int64_t frames() const { return end - start; }
    bool operator==(const Passage&) const = default;
};
