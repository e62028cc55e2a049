// A one-block cache over the source file: bytes are read one at a time, the file is touched only
// when another 16 KiB block is needed (one positioned read of 128 records). Bytes at or past the
// readable end, and past the end of the file, read as zero.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "converter/FileBlock.h"
#include "platform/RecordFile.h"

class BlockReader {
public:
    static constexpr int64_t kBlockSize = file_block::kSize;

    explicit BlockReader(RecordFile& file);

    uint8_t ReadByte(int64_t offset) {
        const int64_t block = file_block::Of(offset);
        if (block + 1 != currentBlock_) Load(block);
        return offset < readableEnd_ ? buffer_[file_block::IndexOf(offset)] : 0;
    }

    // The same as `count` calls of ReadByte from offset on, in one go where the bytes lie in one
    // block.
    template <int count>
    void ReadBytes(int64_t offset, uint8_t* out) {
        const int64_t block = file_block::Of(offset);
        if (block == file_block::Of(offset + count - 1) && offset + count <= readableEnd_) {
            if (block + 1 != currentBlock_) Load(block);
            std::memcpy(out, &buffer_[file_block::IndexOf(offset)], count);
            return;
        }
        for (int i = 0; i < count; ++i) out[i] = ReadByte(offset + i);
    }

    void SetReadableEnd(int64_t end) { readableEnd_ = end; }

    // The held block, for reading many bytes without a call each: the bytes at file offsets
    // heldStart() to heldEnd() - 1 are held()[offset - heldStart()].
    const uint8_t* held() const { return buffer_.data(); }
    int64_t heldStart() const { return (currentBlock_ - 1) * kBlockSize; }
    int64_t heldEnd() const {
        return currentBlock_ == 0 ? heldStart()
                                  : std::min(currentBlock_ * kBlockSize, readableEnd_);
    }
    // 1 + the index of the block held, 0 before the first read.
    int64_t currentBlock() const { return currentBlock_; }

private:
    void Load(int64_t block);

    RecordFile& file_;
    std::array<uint8_t, kBlockSize> buffer_{};
    int64_t currentBlock_ = 0;
    int64_t readableEnd_;
};
