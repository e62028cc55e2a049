/*
 * Serves libsndfile's virtual I/O from a plain descriptor through positioned system calls, so the
 * descriptor's own offset is neither used nor moved. The position lives in the object that arrives
 * as user data, and Seek, Read and Write share it. Once Write has recorded a failure, later writes
 * put out nothing.
 */
#include "soundfile/CheckedTargetIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

CheckedTargetIo& Of(void* self) { return *static_cast<CheckedTargetIo*>(self); }

}  // namespace

SF_VIRTUAL_IO& CheckedTargetIo::Callbacks() {
    static SF_VIRTUAL_IO callbacks{Length, Seek, Read, Write, Tell};
    return callbacks;
}

sf_count_t CheckedTargetIo::Length(void* self) {
    struct stat info {};
    if (::fstat(Of(self).descriptor_, &info) != 0) return -1;
    return info.st_size;
}

sf_count_t CheckedTargetIo::Seek(sf_count_t offset, int whence, void* self) {
    CheckedTargetIo& io = Of(self);
    int64_t from = 0;
    if (whence == SEEK_CUR) from = io.position_;
    // A failed Length gives -1, which the check below turns into a failed seek. The position
    // changes only on success: from 100, an offset of -120 returns -1 and leaves 100.
    if (whence == SEEK_END) from = Length(self);
    if (from < 0 || from + offset < 0) return -1;
    io.position_ = from + offset;
    return io.position_;
}

sf_count_t CheckedTargetIo::Read(void* into, sf_count_t bytes, void* self) {
    CheckedTargetIo& io = Of(self);
    sf_count_t done = 0;
    while (done < bytes) {
        const ssize_t got =
            ::pread(io.descriptor_, static_cast<char*>(into) + done, bytes - done, io.position_);
        // An interrupted call moved no bytes, so it is repeated rather than taken for the end.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
        io.position_ += got;
    }
    return done;
}

sf_count_t CheckedTargetIo::Write(const void* from, sf_count_t bytes, void* self) {
    CheckedTargetIo& io = Of(self);
    sf_count_t done = 0;
    while (done < bytes && io.failure_ == 0) {
        const ssize_t put = ::pwrite(io.descriptor_, static_cast<const char*>(from) + done,
                                     bytes - done, io.position_);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            io.failure_ = put < 0 ? errno : ENOSPC;
            break;
        }
        done += put;
        io.position_ += put;
    }
    return done;
}

sf_count_t CheckedTargetIo::Tell(void* self) { return Of(self).position_; }
