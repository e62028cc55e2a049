/*
 * Turns each edit of the file into positioned reads and writes, with position_ as the one cursor.
 * Insertions and removals both shift what follows through MoveTail, and a shrinking file is then
 * cut by truncate. Failures come back through no return value of the stream's calls: they set
 * failed_, which nothing here clears, so one look after the last edit covers all before it.
 */
#include "tags/DescriptorStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

constexpr long kMoveBlock = 1 << 20;

}  // namespace

bool ReadFullyAt(int descriptor, long at, char* into, long count) {
    while (count > 0) {
        const ssize_t got = pread(descriptor, into, static_cast<size_t>(count), at);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file; `into` may by then be partly filled.
        if (got <= 0) return false;
        into += got;
        at += got;
        count -= got;
    }
    return true;
}

bool DescriptorStream::WriteAt(long at, const char* from, long count) {
    if (!writable_) return false;
    while (count > 0) {
        const ssize_t put = pwrite(descriptor_, from, static_cast<size_t>(count), at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, hence ENOSPC. Later failures don't replace the
            // first, which is nearest the cause.
            if (writeFailure_ == 0) writeFailure_ = put < 0 ? errno : ENOSPC;
            return false;
        }
        from += put;
        at += put;
        count -= put;
    }
    return true;
}

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length) {
    // At or past the end nothing is available: the result is empty and no failure is noted.
    const long available = std::max(0L, this->length() - position_);
    const long count = std::min(static_cast<long>(std::min(length, 1UL << 30)), available);
    TagLib::ByteVector data(static_cast<unsigned int>(count), 0);
    if (count > 0 && !ReadFullyAt(descriptor_, position_, data.data(), count)) {
        failed_ = true;
        return TagLib::ByteVector();
    }
    position_ += count;
    return data;
}

void DescriptorStream::writeBlock(const TagLib::ByteVector& data) {
    if (!WriteAt(position_, data.data(), data.size())) failed_ = true;
    position_ += data.size();
}

void DescriptorStream::MoveTail(long from, long to) {
    const long end = length();
    const long count = end - from;
    if (count <= 0 || from == to) return;
    std::vector<char> block(static_cast<size_t>(std::min(count, kMoveBlock)));
    const long size = static_cast<long>(block.size());
    // Towards the end the last block goes first, towards the start the first: nothing is
    // overwritten before it is read.
    for (long done = 0; done < count && !failed_; done += size) {
        const long n = std::min(size, count - done);
        // With 2.5 MiB moved towards the end, the offsets are 1.5, 0.5 and 0 MiB, the last block
        // being the half one.
        const long offset = to > from ? count - done - n : done;
        if (!ReadFullyAt(descriptor_, from + offset, block.data(), n) ||
            !WriteAt(to + offset, block.data(), n))
            failed_ = true;
    }
}

void DescriptorStream::insert(const TagLib::ByteVector& data, unsigned long start,
                              unsigned long replace) {
    const long at = static_cast<long>(start);
    const long grows = static_cast<long>(data.size()) - static_cast<long>(replace);
    // Ten bytes replacing four at 100 move the tail from 104 to 110 before the write, which would
    // otherwise overwrite it. Four replacing ten are written first, then the six left over at 104
    // are removed.
    if (grows > 0) MoveTail(at + static_cast<long>(replace), at + static_cast<long>(data.size()));
    position_ = at;
    writeBlock(data);
    if (grows < 0) removeBlock(start + data.size(), static_cast<unsigned long>(-grows));
    position_ = at + static_cast<long>(data.size());
}

void DescriptorStream::removeBlock(unsigned long start, unsigned long length) {
    const long end = this->length();
    const long from = std::min(end, static_cast<long>(start + length));
    MoveTail(from, static_cast<long>(start));
    // Only bytes that exist count as removed: 500 from 900 in a file of 1000 leave 900.
    truncate(end - (from - static_cast<long>(start)));
}

void DescriptorStream::seek(long offset, Position p) {
    const long base = p == Beginning ? 0 : p == Current ? position_ : length();
    position_ = std::max(0L, base + offset);
}

// Asked of the system each time, since writes and truncations change the size.
long DescriptorStream::length() {
    struct stat status {};
    if (fstat(descriptor_, &status) != 0) {
        failed_ = true;
        return 0;
    }
    return static_cast<long>(status.st_size);
}

void DescriptorStream::truncate(long length) {
    if (!writable_) {
        failed_ = true;
    } else if (ftruncate(descriptor_, length) != 0) {
        failed_ = true;
        if (writeFailure_ == 0) writeFailure_ = errno;
    }
}
