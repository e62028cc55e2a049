#include "converter/exact/BlockReader.h"

#include <algorithm>

BlockReader::BlockReader(const RecordFile& file) : file_(file), readableEnd_(file.Size()) {}

void BlockReader::Load(int64_t block) {
    const std::size_t got =
        file_.ReadAt(file_block::FirstRecord(block), previous_, file_block::kRecords);
    // What a short read leaves must not show through as stale bytes of another block.
    std::fill(previous_ + got, previous_ + kBlockSize, 0);
    previousBlock_ = block + 1;
}
