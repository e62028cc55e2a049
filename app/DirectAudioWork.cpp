#include "app/DirectAudioWork.h"

void DirectAudioWork::ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                                       double sourceTempo, double targetTempo, ProgressSink& sink,
                                       Pitch pitch) const {
    ::ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, sink, pitch);
}

TempoEstimate DirectAudioWork::DetectTempo(const std::string& path, ProgressSink& sink) const {
    return ::DetectTempo(path, sink);
}
