/*
 * Reads and writes whole records on a descriptor that the object owns until Close() or its
 * destruction. OpenForReading() checks the kind of file twice, by name and again on the opened
 * descriptor, while Scratch() makes a file that keeps no name. ReadAt() and WriteAt() turn a
 * record number into a byte offset, so record 3 starts at byte 384. Errors are thrown right after
 * the failing call, before another can change errno.
 */
#include "platform/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Messages.h"

namespace {

[[noreturn]] void RaiseLastError() { throw InOutError(errno); }

// Told before the file is opened: opening a pipe or a device for reading may wait forever.
void CheckRegularFile(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) throw Exception(kSourceIsFolder);
    if (!S_ISREG(info.st_mode)) throw Exception(kSourceNotRegular);
}

}  // namespace

RecordFile RecordFile::OpenForReading(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) RaiseLastError();
    CheckRegularFile(info);
    // O_NONBLOCK is for a name that turned into a pipe since stat(): the open then returns at once
    // instead of waiting for a writer, and the second check refuses it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) RaiseLastError();
    // From here on the object owns the descriptor, so each throw below closes it.
    RecordFile file(descriptor);
    // What was opened may not be what was looked at: the name can change in between.
    if (::fstat(descriptor, &info) != 0) RaiseLastError();
    CheckRegularFile(info);
    if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
        RaiseLastError();
    return file;
}

RecordFile RecordFile::Scratch() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    int descriptor = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        // A file system without unnamed files: one with a name, taken away at once.
        std::string pattern = std::string(folder) + "/.tempolot-scratch-XXXXXX";
        descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) RaiseLastError();
        ::unlink(pattern.c_str());
    }
    return RecordFile(descriptor);
}

RecordFile::RecordFile(RecordFile&& other) noexcept : descriptor_(other.descriptor_) {
    // Without this both objects would close the same descriptor.
    other.descriptor_ = -1;
}

RecordFile::~RecordFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void RecordFile::Close() {
    const int descriptor = descriptor_;
    // Cleared before close(), so that the destructor does not close the number again when this
    // throws; by then it may belong to another file.
    descriptor_ = -1;
    if (::close(descriptor) != 0) RaiseLastError();
}

std::size_t RecordFile::ReadAt(int64_t record, void* buffer, std::size_t records) const {
    if (record < 0) throw InOutError(EINVAL);
    const int64_t at = record * static_cast<int64_t>(kRecordSize);
    const std::size_t wanted = records * kRecordSize;
    std::size_t done = 0;
    // Four records from record 1 of a 300-byte file ask for 512 bytes at offset 128: pread gives
    // 172, then 0 at the end, and 172 is returned.
    while (done < wanted) {
        const ssize_t got = ::pread(descriptor_, static_cast<char*>(buffer) + done, wanted - done,
                                    at + static_cast<int64_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) RaiseLastError();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void RecordFile::WriteAt(int64_t record, const void* buffer, std::size_t records) const {
    if (record < 0) throw InOutError(EINVAL);
    const std::size_t wanted = records * kRecordSize;
    ssize_t put;
    // Only a call interrupted before it stored anything is repeated; one that stored a part is not
    // continued but raised as an error.
    do {
        put = ::pwrite(descriptor_, buffer, wanted, record * static_cast<int64_t>(kRecordSize));
    } while (put < 0 && errno == EINTR);
    if (put < 0) throw TargetError::Failed(errno);
    if (static_cast<std::size_t>(put) != wanted) throw TargetError::Failed(0);
}

void RecordFile::Truncate(int64_t bytes) {
    if (::ftruncate(descriptor_, bytes) != 0) throw TargetError::Failed(errno);
}

int64_t RecordFile::Size() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) RaiseLastError();
    return info.st_size;
}

RecordFile::Version RecordFile::CurrentVersion() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) RaiseLastError();
    // The inode's change time too: truncating and writing back the old size and time moves it.
    const auto ns = [](const timespec& t) { return t.tv_sec * int64_t{1'000'000'000} + t.tv_nsec; };
    return {info.st_size, std::max(ns(info.st_mtim), ns(info.st_ctim))};
}

bool RecordFile::IsFile(const std::string& path) const {
    struct stat mine {
    }, other{};
    if (::fstat(descriptor_, &mine) != 0) RaiseLastError();
    // A path that cannot be looked at, a missing one for instance, counts as another file.
    if (::stat(path.c_str(), &other) != 0) return false;
    return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}
