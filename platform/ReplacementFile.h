// A new file that replaces its target only when it is complete: the records are written to a
// hidden temporary beside the file the target names (through symbolic links, which stay links),
// which Commit() flushes and renames over it. Until then an existing target stays as it was; a
// replacement that is never committed removes its temporary. A replaced file keeps its mode, its
// owner and group where the caller may give them, and its extended attributes (the access list
// among them); a new one gets 0666 less
// the umask. The temporary's name says it is this program's and is locked while it lives, so
// that the next replacement of the same target removes one that a killed run left; while it
// exists, it is on the list of live temporaries (LiveTemporaries.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/RecordFile.h"

class LiveTemporary;

// Whether a file that exists under the target's name when the replacement is put in place is
// replaced, or kept (the replacement then fails, whenever that file appeared).
enum class ExistingTarget { kReplaced, kKept };

class ReplacementFile {
public:
    // Raises TargetError when the target is a folder or no regular file, or its folder is
    // missing or not writable, or has less room than `leastBytes` (the fewest the file will
    // take), InOutError for other failures.
    explicit ReplacementFile(const std::string& targetPath,
                             ExistingTarget existing = ExistingTarget::kReplaced,
                             int64_t leastBytes = 0);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // The checks the constructor makes before it makes anything: whether a file can be written
    // as targetPath, as far as can be told without writing one.
    static void CheckTarget(const std::string& targetPath, int64_t leastBytes = 0);
    // Whether the file system of the file the target names has room for `bytes` more, as far as
    // it tells.
    static bool HasRoom(const std::string& targetPath, int64_t bytes);

    // Whether a file's name is one of this program's temporaries: ".NAME.tempolot-XXXXXX".
    static bool IsTemporaryName(const std::string& name);

    RecordFile& file() { return file_; }

    // Gives the file its permissions, flushes an existing target's replacement to the disk,
    // closes it and puts it in place. Raises TargetError for every failure.
    void Commit();
    // Commit() of a replacement made from `replaced`, the file the target names, only while it
    // still does and `unchanged()` says, once it is out of the way, that nothing changed it: the
    // two swap names at once, and back where either fails (false; the target then is as another
    // program left it). Where the file system cannot swap names, the look comes just before.
    bool CommitIfUnchanged(const RecordFile& replaced, const std::function<bool()>& unchanged);

private:
    bool Prepare();
    void CloseTemporary();
    static std::string PlacedPathOf(const std::string& targetPath, ExistingTarget existing);

    std::string placedPath_;  // where the file goes: the target, or the file its links name
    ExistingTarget existing_;
    std::string temporaryPath_;
    RecordFile file_;
    LiveTemporary* listed_;
    bool committed_ = false;
};
