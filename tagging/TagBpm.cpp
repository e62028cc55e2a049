#include "tagging/TagBpm.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/DetectTempo.h"
#include "converter/TagCarrying.h"
#include "platform/Exceptions.h"
#include "platform/ReadLease.h"
#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "platform/ReplacementFile.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"
#include "tagging/SameDecoding.h"
#include "tagging/TaggingMessages.h"
#include "tags/BpmTag.h"

using namespace tagging_messages;

namespace {

constexpr std::size_t kCopyRecords = 8192;  // 1 MiB at a time

std::string Decimals(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

SoundFile Decoded(const RecordFile& file) {
    std::string why;
    SoundFile song = SoundFile::OpenForReading(file.descriptor(), why);
    if (!song.IsOpen()) throw Refused(soundfile_messages::kNotAudio, why);
    return song;
}

// A checksum of bytes (FNV-1a, 64 bits): enough to see another program's change.
uint64_t Summed(uint64_t sum, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sum = (sum ^ bytes[i]) * 0x100000001b3ull;
    return sum;
}
constexpr uint64_t kEmptySum = 0xcbf29ce484222325ull;

// The bytes of `from`, record by record, each piece handed to `use`; their checksum.
template <typename Use>
uint64_t ReadAll(const RecordFile& from, const Use& use) {
    std::vector<unsigned char> buffer(kCopyRecords * RecordFile::kRecordSize);
    uint64_t sum = kEmptySum;
    for (int64_t record = 0;; record += kCopyRecords) {
        const std::size_t got = from.ReadAt(record, buffer.data(), kCopyRecords);
        if (got == 0) break;
        sum = Summed(sum, buffer.data(), got);
        use(record, buffer.data(), got);
        if (got < buffer.size()) break;
    }
    return sum;
}

uint64_t SumOf(const RecordFile& file) {
    return ReadAll(file, [](int64_t, const unsigned char*, std::size_t) {});
}

// The bytes of `from` into `to`, cut to their size; their checksum.
uint64_t Copy(const RecordFile& from, RecordFile& to) {
    const uint64_t sum = ReadAll(from, [&](int64_t record, const unsigned char* bytes,
                                           std::size_t count) {
        to.WriteAt(record, bytes, (count + RecordFile::kRecordSize - 1) / RecordFile::kRecordSize);
    });
    to.Truncate(from.Size());
    return sum;
}

// Writes the bytes in which `changed` differs from `file`, of the same size, into the file at
// `path` itself: a few hundred bytes of its tag, the rest as it was; refused where `unchanged()`,
// asked last before the write, says that another program has changed the file.
void WriteChangedBytes(const RecordFile& file, const RecordFile& changed, const std::string& path,
                       const std::function<bool()>& unchanged) {
    const int64_t size = file.Size();
    std::vector<unsigned char> a(kCopyRecords * RecordFile::kRecordSize), b(a.size());
    int64_t first = -1, last = -1;
    for (int64_t record = 0; record * static_cast<int64_t>(RecordFile::kRecordSize) < size;
         record += kCopyRecords) {
        const std::size_t got = file.ReadAt(record, a.data(), kCopyRecords);
        if (changed.ReadAt(record, b.data(), kCopyRecords) != got) throw Refused(kNotTagged);
        for (std::size_t i = 0; i < got; ++i)
            if (a[i] != b[i]) {
                const int64_t at = record * static_cast<int64_t>(RecordFile::kRecordSize) +
                                   static_cast<int64_t>(i);
                if (first < 0) first = at;
                last = at;
            }
        if (got < a.size()) break;
    }
    if (first < 0) return;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(last - first + 1));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = pread(changed.descriptor(), bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(first + static_cast<int64_t>(done)));
        if (n <= 0) throw TargetError::Failed(n < 0 ? errno : 0);
        done += static_cast<std::size_t>(n);
    }
    const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) throw TargetError::Failed(errno);
    if (!unchanged()) {
        close(descriptor);
        throw Refused(kChangedMeanwhile);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(first + static_cast<int64_t>(done)));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const int failure = done < bytes.size() ? (errno != 0 ? errno : 0) : 0;
    const bool synced = done == bytes.size() && fsync(descriptor) == 0;
    const int syncFailure = synced ? 0 : errno;
    const bool closed = close(descriptor) == 0;
    if (done < bytes.size()) throw TargetError::Failed(failure);
    if (!synced) throw TargetError::Failed(syncFailure);
    if (!closed) throw TargetError::Failed(errno);
}

// The folder the file lies in, through symbolic links: where its replacement is made.
std::string FolderOf(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path real = std::filesystem::canonical(path, ignored);
    const std::filesystem::path folder =
        (real.empty() ? std::filesystem::path(path) : real).parent_path();
    return folder.empty() ? "." : folder.string();
}

// Refuses a file that cannot or must not be written, before anything is made for it.
void CheckWritable(const std::string& path, const RecordFile& source, const struct stat& status,
                   const ReadLease& lease) {
    int flags = 0;
    if (ioctl(source.descriptor(), FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        throw Refused(kImmutable);
    // Its mode says so even to one whom the system would let write it.
    if (access(path.c_str(), W_OK) != 0 || !(status.st_mode & S_IWUSR)) throw Refused(kReadOnly);
    const std::string folder = FolderOf(path);
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0 || access(folder.c_str(), W_OK) != 0 ||
        !(folderStatus.st_mode & S_IWUSR))
        throw Refused(kFolderReadOnly);
    if (lease.state() == ReadLease::State::kOpenForWriting) throw Refused(kOpenForWriting);
}

// Whether a copy can have the file's owner and group; a file of another user's cannot (but for
// root), and is then written in place, since a copy would become the tagger's.
bool OwnerCanBeKept(const RecordFile& copy, const struct stat& status) {
    return fchown(copy.descriptor(), status.st_uid, status.st_gid) == 0;
}

}  // namespace

TaggedBpm TagBpm(const std::string& path, const TagBpmOptions& options, ProgressSink& sink) {
    RecordFile source = RecordFile::OpenForReading(path);
    // From the first read on, another program's write is heard.
    ReadLease lease(source.descriptor());
    const RecordFile::Version read = source.CurrentVersion();
    const TagContainer container = TagContainerOf(Decoded(source).info().format);
    if (container == TagContainer::kNone) throw Refused(kNoTagContainer);
    TaggedBpm tagged{ReadBpmTag(source.descriptor(), container), std::nullopt};
    if (tagged.old && !options.force) {
        sink.Finished();
        return tagged;
    }
    const TempoEstimate estimate = DetectTempo(path, sink, options.range);
    if (!(estimate.confidence > kSureAbove))
        throw UnsureTempo(kUnsure,
                          {Decimals(estimate.bpm, "%.3f"), Decimals(estimate.confidence, "%.2f")});
    tagged.now = BpmTagText(container, estimate.bpm);

    struct stat status {};
    if (fstat(source.descriptor(), &status) != 0) throw Refused(kNotTagged);
    CheckWritable(path, source, status, lease);
    // A dry run goes every step of the real one, on a copy nobody sees.
    std::optional<ReplacementFile> replacement;
    std::optional<RecordFile> scratch;
    if (options.dryRun) {
        ReplacementFile::CheckTarget(path, source.Size());
        scratch.emplace(RecordFile::Scratch());
    } else {
        replacement.emplace(path, ExistingTarget::kReplaced, source.Size());
    }
    RecordFile& copy = options.dryRun ? *scratch : replacement->file();
    const uint64_t sum = Copy(source, copy);
    int writeFailure = 0;
    if (!WriteBpmTag(copy.descriptor(), container, estimate.bpm, &writeFailure)) {
        if (writeFailure != 0) throw TargetError::Failed(writeFailure);
        throw Refused(kNotTagged);
    }
    // The real run's copy beside the file takes that much room: told as its write would tell it.
    if (options.dryRun && !ReplacementFile::HasRoom(path, copy.Size()))
        throw TargetError::Failed(ENOSPC);
    CheckSameDecoding(source.descriptor(), copy.descriptor(), container);
    // Another name would keep the old bytes after a rename, another user's file would become
    // the tagger's: the changed bytes go in place, and only where nothing else moves.
    const bool linked = status.st_nlink > 1;
    const bool inPlace = linked || !OwnerCanBeKept(copy, status);
    if (inPlace && copy.Size() != source.Size())
        throw Refused(linked                       ? kLinkedTagGrows
                      : status.st_uid != geteuid() ? kOwnedTagGrows
                                                   : kGroupTagGrows);
    if (options.dryRun) return tagged;

    // The times tell first; once the name is swapped they have changed by that alone.
    if (source.CurrentVersion() != read) throw Refused(kChangedMeanwhile);
    const auto unchanged = [&] { return !lease.Broken() && SumOf(source) == sum; };
    if (inPlace) {
        if (!unchanged()) throw Refused(kChangedMeanwhile);
        lease.Release();  // the write in place would break it
        // Without the lease, the file's times tell of a change from then on.
        WriteChangedBytes(source, copy, path, [&] { return source.CurrentVersion() == read; });
    } else if (!replacement->CommitIfUnchanged(source, unchanged)) {
        throw Refused(kChangedMeanwhile);
    }
    sink.Finished();
    return tagged;
}
