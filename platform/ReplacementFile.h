// A new file that replaces its target only when it is complete: the records are written to a
// hidden temporary beside the target, which Commit() renames over it. Until then an existing
// target stays as it was; a replacement that is never committed removes its temporary. While it
// exists, its temporary is on the list of live temporaries (LiveTemporaries.h).
#pragma once

#include <string>

#include "platform/RecordFile.h"

class ReplacementFile {
public:
    // Raises TargetError when the target is a folder or its folder is missing or not writable,
    // InOutError for other failures.
    explicit ReplacementFile(const std::string& targetPath);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // The checks the constructor makes before it makes anything: whether a file can be written
    // as targetPath, as far as can be told without writing one.
    static void CheckTarget(const std::string& targetPath);

    RecordFile& file() { return file_; }

    // Gives the file the permissions of a newly created one, closes it and puts it in place.
    void Commit();

private:
    ReplacementFile(const std::string& targetPath, std::string temporaryPattern);

    std::string targetPath_;
    std::string temporaryPath_;
    RecordFile file_;
    int listed_;
    bool committed_ = false;
};
