// The target of a conversion from a decoded source: the format chosen for it (TargetFormat.h),
// the replacement file that holds it until it is complete, and libsndfile's encoder on it. The
// paths fill it; Commit puts it in place, and one never committed leaves nothing behind.
#pragma once

#include <string>

#include "converter/FinishingStep.h"
#include "converter/SoundFile.h"
#include "converter/TargetFormat.h"
#include "platform/ReplacementFile.h"

class SoundTarget {
public:
    // For `frames` frames of the source's rate and channels; refuses what the container cannot
    // hold before any file is made.
    SoundTarget(const std::string& path, Container container, const SF_INFO& source,
                int64_t frames);

    const TargetFormat& format() const { return format_; }
    SoundFile& file() { return file_; }

    // `finish` (if any) runs on the complete file before it replaces the target.
    void Commit(const FinishingStep& finish);

private:
    TargetFormat format_;
    ReplacementFile replacement_;
    SoundFile file_;
};
