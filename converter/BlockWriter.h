// A one-block cache over the target file: bytes are stored one at a time, and a block is written
// (one positioned write of 128 records) when a byte of another block comes, and by Flush.
#pragma once

#include <array>
#include <cstdint>

#include "platform/RecordFile.h"

class BlockWriter {
public:
    static constexpr int64_t kBlockSize = 16384;

    explicit BlockWriter(RecordFile& file) : file_(file) {}

    void WriteByte(int64_t offset, uint8_t value) {
        const int64_t block = offset / kBlockSize;
        if (block + 1 != currentBlock_) Switch(block);
        buffer_[static_cast<std::size_t>(offset % kBlockSize)] = value;
    }

    // Writes the whole block being filled.
    void Flush();

private:
    void Switch(int64_t block);

    RecordFile& file_;
    std::array<uint8_t, kBlockSize> buffer_{};
    int64_t currentBlock_ = 1;  // 1 + the index of the block being filled
};
