/*
 * Each wrapped system call arrives in its __wrap_ function, which may record or count it and then
 * either sets errno and returns -1 or passes the call on to the __real_ one. Tests set the global
 * faults before a conversion and read the counters and lists after it. ClearInjectedFaults resets
 * the faults, the counters and the reported room, but leaves the lists of reads and writes to the
 * tests.
 */
#include "tests/converter/InjectedFaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

OffsetFault readFault, writeFault;
CountedFault countedFault;
int callsOf[static_cast<int>(FaultyCall::kCount)];
long long reportedRoom = -1;
std::vector<std::pair<off_t, size_t>> reads, writes;

void ClearInjectedFaults() {
    readFault = writeFault = OffsetFault{};
    countedFault = CountedFault{};
    for (int& calls : callsOf) calls = 0;
    reportedRoom = -1;
}

namespace {

// Counts the call; whether it is to fail, with errno set.
bool Fails(FaultyCall call) {
    const int count = ++callsOf[static_cast<int>(call)];
    // With nth 3 the first two calls pass and the third fails. Calls are counted even while no
    // fault is set, so an undisturbed run tells how many there are.
    if (countedFault.nth == 0 || countedFault.call != call || count < countedFault.nth)
        return false;
    errno = countedFault.error;
    return true;
}

// Linux shows the path behind a descriptor as a link in /proc; readlink adds no terminator, hence
// the length.
bool IsTemporary(int descriptor) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    return length > 0 &&
           std::string(path, static_cast<size_t>(length)).find(".tempolot-") != std::string::npos;
}

}  // namespace

extern "C" {

ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned flags);
int __real_link(const char* from, const char* to);
int __real_statvfs(const char* path, struct statvfs* room);

ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
    reads.emplace_back(offset, count);
    if (readFault.error != 0 && offset >= readFault.from) {
        errno = readFault.error;
        return -1;
    }
    return __real_pread(fd, buffer, count, offset);
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    writes.emplace_back(offset, count);
    if (writeFault.error != 0 && offset >= writeFault.from) {
        errno = writeFault.error;
        return -1;
    }
    // A write that the offset fault has refused does not get here and is not counted.
    if (Fails(FaultyCall::kWrite)) return -1;
    return __real_pwrite(fd, buffer, count, offset);
}

int __wrap_fsync(int fd) { return Fails(FaultyCall::kFlush) ? -1 : __real_fsync(fd); }

// A close that fails has still closed the descriptor, as the system's does.
int __wrap_close(int fd) {
    // IsTemporary is asked first, so that closes of other descriptors are neither counted nor
    // failed.
    if (!IsTemporary(fd) || !Fails(FaultyCall::kCloseTemporary)) return __real_close(fd);
    // The real close may change errno, so the injected error is kept across it.
    const int error = errno;
    __real_close(fd);
    errno = error;
    return -1;
}

// rename, renameat2 and link share one counter, so a fault hits whichever of them is called.
int __wrap_rename(const char* from, const char* to) {
    return Fails(FaultyCall::kRename) ? -1 : __real_rename(from, to);
}

int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned flags) {
    return Fails(FaultyCall::kRename) ? -1
                                      : __real_renameat2(fromFolder, from, toFolder, to, flags);
}

int __wrap_link(const char* from, const char* to) {
    return Fails(FaultyCall::kRename) ? -1 : __real_link(from, to);
}

int __wrap_statvfs(const char* path, struct statvfs* room) {
    const int result = __real_statvfs(path, room);
    if (result == 0 && reportedRoom >= 0) {
        // With a unit of one byte the block counts are byte counts; the total stays one above the
        // free, so it is 1 even for a room of 0.
        room->f_frsize = 1;
        room->f_blocks = static_cast<fsblkcnt_t>(reportedRoom) + 1;
        room->f_bfree = room->f_bavail = static_cast<fsblkcnt_t>(reportedRoom);
    }
    return result;
}

}  // extern "C"
