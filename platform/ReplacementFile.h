// A new file that replaces its target only when it is complete: the records are written to a
// hidden temporary beside the target, which Commit() renames over it. Until then an existing
// target stays as it was; a replacement that is never committed removes its temporary.
#pragma once

#include <string>

#include "platform/RecordFile.h"

class ReplacementFile {
public:
    // Raises InOutError when the target's folder is missing or not writable, or the target is a
    // folder.
    explicit ReplacementFile(const std::string& targetPath);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    RecordFile& file() { return file_; }

    // Gives the file the permissions of a newly created one, closes it and puts it in place.
    void Commit();

private:
    ReplacementFile(const std::string& targetPath, std::string temporaryPattern);

    std::string targetPath_;
    std::string temporaryPath_;
    RecordFile file_;
    bool committed_ = false;
};
