// Untyped file access in fixed records of 128 bytes: open an existing file for reading, read or
// write a number of records at a given record, and the size, truncation and identity
// questions a safe writer needs. Every failure raises InOutError with the system's error number
// (TargetError for a write, the file being made's fault);
// the file is closed when the object goes. ReplacementFile creates writable ones, Scratch() one
// for work that leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RecordFile {
public:
    static constexpr std::size_t kRecordSize = 128;

    // Read-only: the file is never written through this object. Only a regular file is opened:
    // a folder, a pipe, a socket or a device is refused before anything opens it.
    static RecordFile OpenForReading(const std::string& path);

    // Readable and writable, without a name, in the folder for temporary files ($TMPDIR, else
    // /tmp): scratch room that nothing else sees and that goes with the object.
    static RecordFile Scratch();

    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&&) = delete;
    ~RecordFile();

    // Reads up to `records` records from record `record` on and returns the number of bytes
    // read: fewer near the end of the file, none past it. The file keeps no position, so several
    // threads may read and write one file at once.
    std::size_t ReadAt(int64_t record, void* buffer, std::size_t records) const;
    // A write that stores fewer bytes than asked raises "Zu wenig Speicherplatz".
    void WriteAt(int64_t record, const void* buffer, std::size_t records) const;
    void Truncate(int64_t bytes);
    int64_t Size() const;
    // The size and the time of the last change, together: a file that another program changes
    // while it is read has other ones afterwards.
    struct Version {
        int64_t size;
        int64_t changedNs;
        bool operator==(const Version&) const = default;
    };
    Version CurrentVersion() const;
    // Whether path names this very file (by identity, however it is spelled or linked).
    bool IsFile(const std::string& path) const;

    // For a library that reads or writes through the descriptor itself; it stays this object's.
    int descriptor() const { return descriptor_; }

    // Closes now, reporting what the system reports (a delayed write error, say).
    void Close();

private:
    friend class ReplacementFile;
    explicit RecordFile(int descriptor) : descriptor_(descriptor) {}

    int descriptor_;
};
