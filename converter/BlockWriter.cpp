#include "converter/BlockWriter.h"

void BlockWriter::Flush() {
    constexpr std::size_t kRecordsPerBlock = kBlockSize / RecordFile::kRecordSize;
    file_.Seek((currentBlock_ - 1) * static_cast<int64_t>(kRecordsPerBlock));
    file_.Write(buffer_.data(), kRecordsPerBlock);
}

void BlockWriter::Switch(int64_t block) {
    Flush();
    currentBlock_ = block + 1;
}
