// A cache of the last two 16 KiB blocks read over the source file: bytes are read one at a time,
// the file is touched only when a byte of neither block is needed (one positioned read of 128
// records, into the older block's place). The second block spares a pair of frames that straddles
// a boundary from loading a block again. Bytes at or past the readable end, and past the end of
// the file, read as zero. Several readers may share one file, each on a thread of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "converter/exact/FileBlock.h"
#include "platform/RecordFile.h"

class BlockReader {
public:
    static constexpr int64_t kBlockSize = file_block::kSize;

    explicit BlockReader(const RecordFile& file);
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    uint8_t ReadByte(int64_t offset) {
        MakeCurrent(file_block::Of(offset));
        return offset < readableEnd_ ? current_[file_block::IndexOf(offset)] : 0;
    }

    // The same as `count` calls of ReadByte from offset on, in one go where the bytes lie in one
    // block.
    template <int count>
    void ReadBytes(int64_t offset, uint8_t* out) {
        const int64_t block = file_block::Of(offset);
        if (block == file_block::Of(offset + count - 1) && offset + count <= readableEnd_) {
            MakeCurrent(block);
            std::memcpy(out, &current_[file_block::IndexOf(offset)], count);
            return;
        }
        for (int i = 0; i < count; ++i) out[i] = ReadByte(offset + i);
    }

    void SetReadableEnd(int64_t end) { readableEnd_ = end; }

    // The current block, the one of the byte read last, for reading many bytes without a call
    // each: the bytes at file offsets heldStart() to heldEnd() - 1 are held()[offset -
    // heldStart()].
    const uint8_t* held() const { return current_; }
    int64_t heldStart() const { return (currentBlock_ - 1) * kBlockSize; }
    int64_t heldEnd() const {
        return currentBlock_ == 0 ? heldStart()
                                  : std::min(currentBlock_ * kBlockSize, readableEnd_);
    }
    // 1 + the index of the current block, 0 before the first read.
    int64_t currentBlock() const { return currentBlock_; }

private:
    void MakeCurrent(int64_t block) {
        if (block + 1 == currentBlock_) return;
        if (block + 1 != previousBlock_) Load(block);
        std::swap(current_, previous_);
        std::swap(currentBlock_, previousBlock_);
    }
    // Reads block into the older block's place, which MakeCurrent then makes the current one.
    void Load(int64_t block);

    const RecordFile& file_;
    std::array<uint8_t, kBlockSize> buffers_[2]{};
    uint8_t* current_ = buffers_[0].data();
    uint8_t* previous_ = buffers_[1].data();
    int64_t currentBlock_ = 0;  // as currentBlock(); previousBlock_ likewise for the other
    int64_t previousBlock_ = 0;
    int64_t readableEnd_;
};
