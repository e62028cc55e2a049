// A file as TagLib reads and writes it, through a descriptor that stays its owner's: positioned
// reads and writes, so the descriptor's own offset is left alone, and every failure kept, since
// TagLib reports none of a stream's (a full disk would otherwise leave a half-tagged file
// posing as a finished one). Opened for reading only, it refuses to write.
#pragma once

#include <taglib/tiostream.h>

// All `count` bytes at `at` of the file open at `descriptor`, through short and interrupted reads;
// false where the file ends first or cannot be read.
bool ReadFullyAt(int descriptor, long at, char* into, long count);

class DescriptorStream : public TagLib::IOStream {
public:
    DescriptorStream(int descriptor, bool writable)
        : descriptor_(descriptor), writable_(writable) {}

    int descriptor() const { return descriptor_; }
    // Whether a read, write or move failed or fell short.
    bool failed() const { return failed_; }
    // The system's error number of the first write or truncation that failed (ENOSPC for one
    // that stored nothing), 0 while none did.
    int writeFailure() const { return writeFailure_; }

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return !writable_; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return position_; }
    long length() override;
    void truncate(long length) override;

private:
    // Moves the bytes from `from` to the end so that they start at `to`.
    void MoveTail(long from, long to);
    bool WriteAt(long at, const char* from, long count);

    int descriptor_;
    bool writable_;
    long position_ = 0;
    bool failed_ = false;
    int writeFailure_ = 0;
};
