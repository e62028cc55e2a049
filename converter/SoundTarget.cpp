/*
 * Writes a converted sound into a replacement for the file at a path, in a format chosen from the
 * container and the source.
 */
#include "converter/SoundTarget.h"

namespace {

SF_INFO InfoOf(const TargetFormat& format, const SF_INFO& source) {
    SF_INFO info{};
    info.samplerate = source.samplerate;
    info.channels = source.channels;
    info.format = format.sndfileFormat;
    return info;
}

}  // namespace

// file_ is built from format_ and replacement_, so the class must declare both before it.
SoundTarget::SoundTarget(const std::string& path, Container container, const SF_INFO& source,
                         int64_t frames)
    : format_(ChooseTargetFormat(container, SourceSamplesOf(source.format), source.channels,
                                 source.samplerate, frames)),
      replacement_(path),
      file_(SoundFile::OpenForWriting(replacement_.file().descriptor(), InfoOf(format_, source))) {}

void SoundTarget::Commit(const FinishingStep& finish) {
    // Closing first writes out headers and encoder data, so finish sees a complete file; if either
    // throws, the replacement is not committed.
    file_.Close();
    if (finish) finish(replacement_.file(), format_.sndfileFormat);
    replacement_.Commit();
}
