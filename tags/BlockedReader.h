// Small reads of a file served from a block of 64 KiB read at once, so that a walk over many
// small headers (a RIFF file's chunks, a FLAC file's metadata blocks) costs few system calls.
// Header-only; the walks are the callers'.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tags/DescriptorStream.h"

class BlockedReader {
public:
    explicit BlockedReader(int descriptor) : descriptor_(descriptor) {}

    // `count` bytes (at most a block) at `at`, or false where the file ends or cannot be read.
    bool Read(long at, char* into, long count) {
        if (at < start_ || at + count > start_ + held_) {
            start_ = at;
            held_ = 0;
            if (!ReadFullyAt(descriptor_, at, block_.data(), count)) return false;
            const ssize_t more =
                pread(descriptor_, block_.data() + count, block_.size() - count, at + count);
            held_ = count + std::max<ssize_t>(more, 0);
        }
        std::memcpy(into, block_.data() + (at - start_), static_cast<size_t>(count));
        return true;
    }

private:
    int descriptor_;
    std::array<char, 1 << 16> block_;
    long start_ = 0, held_ = 0;
};
