// The 16 KiB blocks in which the block caches see their files: block b is records b x 128 to
// b x 128 + 127, that is bytes b x 16,384 to b x 16,384 + 16,383.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/RecordFile.h"

namespace file_block {

inline constexpr int64_t kSize = 16384;  // 2^14
inline constexpr std::size_t kRecords = kSize / RecordFile::kRecordSize;
inline constexpr int64_t kShift = 14;
static_assert(int64_t{1} << kShift == kSize);

// Offsets are never negative, so shifts and masks do.
inline int64_t Of(int64_t offset) {
    return static_cast<int64_t>(static_cast<uint64_t>(offset) >> kShift);
}
inline std::size_t IndexOf(int64_t offset) { return static_cast<uint64_t>(offset) & (kSize - 1); }
inline int64_t FirstRecord(int64_t block) { return block * static_cast<int64_t>(kRecords); }

}  // namespace file_block
