#include "tagging/TagBpm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "analysis/DetectTempo.h"
#include "converter/TagCarrying.h"
#include "platform/Exceptions.h"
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

// The bytes of `from` into `to`, record by record, cut to their size.
void Copy(const RecordFile& from, RecordFile& to) {
    std::vector<unsigned char> buffer(kCopyRecords * RecordFile::kRecordSize);
    for (int64_t record = 0;; record += kCopyRecords) {
        const std::size_t got = from.ReadAt(record, buffer.data(), kCopyRecords);
        if (got == 0) break;
        const std::size_t records = (got + RecordFile::kRecordSize - 1) / RecordFile::kRecordSize;
        to.WriteAt(record, buffer.data(), records);
        if (got < buffer.size()) break;
    }
    to.Truncate(from.Size());
}

// Writes the bytes in which `changed` differs from `file`, of the same size, into the file at
// `path` itself: a few hundred bytes of its tag, the rest as it was.
void WriteChangedBytes(const RecordFile& file, const RecordFile& changed, const std::string& path) {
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

}  // namespace

TaggedBpm TagBpm(const std::string& path, const TagBpmOptions& options, ProgressSink& sink) {
    RecordFile source = RecordFile::OpenForReading(path);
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
    if (options.dryRun) return tagged;

    struct stat status {};
    if (fstat(source.descriptor(), &status) != 0) throw Refused(kNotTagged);
    // Its mode says so even to one whom the system would let write it.
    if (access(path.c_str(), W_OK) != 0 || !(status.st_mode & S_IWUSR)) throw Refused(kReadOnly);
    const std::string folder = FolderOf(path);
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0 || access(folder.c_str(), W_OK) != 0 ||
        !(folderStatus.st_mode & S_IWUSR))
        throw Refused(kFolderReadOnly);
    ReplacementFile copy(path, ExistingTarget::kReplaced, source.Size());
    Copy(source, copy.file());
    if (!WriteBpmTag(copy.file().descriptor(), container, estimate.bpm)) throw Refused(kNotTagged);
    CheckSameDecoding(source.descriptor(), copy.file().descriptor(), container);
    if (source.CurrentVersion() != read) throw Refused(soundfile_messages::kSourceChanged);
    if (status.st_nlink > 1) {
        // Another name would keep the old bytes after a rename: the changed bytes go in place,
        // and only where nothing else moves.
        if (copy.file().Size() != source.Size()) throw Refused(kLinkedTagGrows);
        WriteChangedBytes(source, copy.file(), path);
        sink.Finished();
        return tagged;
    }
    copy.Commit();
    sink.Finished();
    return tagged;
}
