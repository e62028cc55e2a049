/*
 * Stores the filled block before another takes over the buffer.
 */
#include "converter/BlockWriter.h"

void BlockWriter::Flush() {
    file_.Seek(file_block::FirstRecord(currentBlock_ - 1));
    file_.Write(buffer_.data(), file_block::kRecords);
}

void BlockWriter::Switch(int64_t block) {
    // Must come first: Flush seeks by the old currentBlock_.
    Flush();
    currentBlock_ = block + 1;
}
