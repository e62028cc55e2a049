#include "app/DirectAudioWork.h"

#include "converter/ConvertWaveTempo.h"

void DirectAudioWork::ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                                       double sourceTempo, double targetTempo,
                                       ProgressSink& sink) const {
    ::ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, sink);
}

TempoEstimate DirectAudioWork::DetectTempo(const std::string& path, ProgressSink& sink) const {
    return ::DetectTempo(path, sink);
}
