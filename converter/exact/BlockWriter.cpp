/*
 * Stores the held block whole before moving on; its bytes stay in the buffer.
 */
#include "converter/exact/BlockWriter.h"

void BlockWriter::Flush() {
    file_.WriteAt(file_block::FirstRecord(currentBlock_ - 1), buffer_.data(), file_block::kRecords);
}

void BlockWriter::Switch(int64_t block) {
    Flush();
    currentBlock_ = block + 1;
}
