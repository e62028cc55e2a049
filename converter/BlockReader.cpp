#include "converter/BlockReader.h"

#include <algorithm>

BlockReader::BlockReader(RecordFile& file) : file_(file), readableEnd_(file.Size()) {}

void BlockReader::Load(int64_t block) {
    file_.Seek(file_block::FirstRecord(block));
    const std::size_t got = file_.Read(buffer_.data(), file_block::kRecords);
    // What a short read leaves must not show through as stale bytes of another block.
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.end(), 0);
    currentBlock_ = block + 1;
}
