// libsndfile's I/O on a target's descriptor, every byte through our own checked calls: some of
// its encoders (LAME's, for MP3) drop the result of a write, so that a full disk would pass for a
// finished file. The first failure the system reports is kept (a short write as ENOSPC, as the
// kernel reports a full disk on the next call) and told by failure(); what to do with it is the
// caller's. Reads and seeks serve the header rewrites at the end.
#pragma once

#include <sndfile.h>

#include <cstdint>

class CheckedTargetIo {
public:
    explicit CheckedTargetIo(int descriptor) : descriptor_(descriptor) {}
    CheckedTargetIo(const CheckedTargetIo&) = delete;
    CheckedTargetIo& operator=(const CheckedTargetIo&) = delete;

    // The callbacks for sf_open_virtual, with this object as their user data.
    static SF_VIRTUAL_IO& Callbacks();

    // The system's error number of the first failed write, 0 while none failed.
    int failure() const { return failure_; }

private:
    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* into, sf_count_t bytes, void* self);
    static sf_count_t Write(const void* from, sf_count_t bytes, void* self);
    static sf_count_t Tell(void* self);

    int descriptor_;
    int64_t position_ = 0;
    int failure_ = 0;
};
