// The target of a conversion from a decoded source: the format chosen for it (TargetFormat.h),
// the replacement file that holds it until it is complete, and libsndfile's encoder on it. The
// paths fill it; Commit puts it in place, and one never committed leaves nothing behind.
// Header-only, so that the paths below the converter's top can share it without linking the top.
#pragma once

#include <string>

#include "converter/FinishingStep.h"
#include "platform/ReplacementFile.h"
#include "soundfile/SoundFile.h"
#include "soundfile/TargetFormat.h"

class SoundTarget {
public:
    // For `frames` frames of the source's rate and channels; refuses what the container cannot
    // hold before any file is made.
    SoundTarget(const std::string& path, Container container, const SF_INFO& source, int64_t frames,
                ExistingTarget existing)
        : format_(ChooseTargetFormat(container, SourceSamplesOf(source.format), source.channels,
                                     source.samplerate, frames)),
          replacement_(path, existing,
                       LeastBytesOf(format_, source.channels, source.samplerate, frames)),
          file_(SoundFile::OpenForWriting(replacement_.file().descriptor(),
                                          InfoOf(format_, source))) {}

    const TargetFormat& format() const { return format_; }
    SoundFile& file() { return file_; }

    // `finish` (if any) runs on the complete file before it replaces the target.
    void Commit(const FinishingStep& finish) {
        file_.Close();
        if (finish) finish(replacement_.file(), format_.sndfileFormat);
        replacement_.Commit();
    }

private:
    static SF_INFO InfoOf(const TargetFormat& format, const SF_INFO& source) {
        SF_INFO info{};
        info.samplerate = source.samplerate;
        info.channels = source.channels;
        info.format = format.sndfileFormat;
        return info;
    }

    TargetFormat format_;
    ReplacementFile replacement_;
    SoundFile file_;
};
