// A one-block cache over the source file: bytes are read one at a time, the file is touched only
// when another 16 KiB block is needed (one positioned read of 128 records). Bytes at or past the
// readable end, and past the end of the file, read as zero.
#pragma once

#include <array>
#include <cstdint>

#include "platform/RecordFile.h"

class BlockReader {
public:
    static constexpr int64_t kBlockSize = 16384;

    explicit BlockReader(RecordFile& file);

    uint8_t ReadByte(int64_t offset) {
        const int64_t block = offset / kBlockSize;
        if (block + 1 != currentBlock_) Load(block);
        return offset < readableEnd_ ? buffer_[static_cast<std::size_t>(offset % kBlockSize)] : 0;
    }

    void SetReadableEnd(int64_t end) { readableEnd_ = end; }
    // 1 + the index of the block held, 0 before the first read.
    int64_t currentBlock() const { return currentBlock_; }

private:
    void Load(int64_t block);

    RecordFile& file_;
    std::array<uint8_t, kBlockSize> buffer_{};
    int64_t currentBlock_ = 0;
    int64_t readableEnd_;
};
