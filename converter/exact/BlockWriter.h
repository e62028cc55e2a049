// A one-block cache over the target file: bytes are stored one at a time, and a block is written
// (one positioned write of 128 records) when a byte of another block comes, and by Flush. Several
// writers may share one file, each filling blocks of its own on a thread of its own.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "converter/exact/FileBlock.h"
#include "platform/RecordFile.h"

class BlockWriter {
public:
    static constexpr int64_t kBlockSize = file_block::kSize;

    // Begins by filling block firstBlock.
    explicit BlockWriter(const RecordFile& file, int64_t firstBlock = 0)
        : file_(file), currentBlock_(firstBlock + 1) {}
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void WriteByte(int64_t offset, uint8_t value) {
        const int64_t block = file_block::Of(offset);
        if (block + 1 != currentBlock_) Switch(block);
        buffer_[file_block::IndexOf(offset)] = value;
    }

    // The same as `count` calls of WriteByte from offset on, in one go where the bytes lie in the
    // block being filled.
    template <int count>
    void WriteBytes(int64_t offset, const uint8_t* bytes) {
        const int64_t block = file_block::Of(offset);
        if (block + 1 == currentBlock_ && block == file_block::Of(offset + count - 1)) {
            std::memcpy(&buffer_[file_block::IndexOf(offset)], bytes, count);
            return;
        }
        for (int i = 0; i < count; ++i) WriteByte(offset + i, bytes[i]);
    }

    // The block being filled, for storing many bytes without a call each: the byte for file offset
    // p goes to filling()[p - fillingStart()], for p within the block.
    uint8_t* filling() { return buffer_.data(); }
    int64_t fillingStart() const { return (currentBlock_ - 1) * kBlockSize; }

    // Writes the whole block being filled.
    void Flush();

private:
    void Switch(int64_t block);

    const RecordFile& file_;
    std::array<uint8_t, kBlockSize> buffer_{};
    int64_t currentBlock_;  // 1 + the index of the block being filled
};
