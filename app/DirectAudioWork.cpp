#include "app/DirectAudioWork.h"

#include "playback/Player.h"

void DirectAudioWork::ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                                       double sourceTempo, double targetTempo, ProgressSink& sink,
                                       Pitch pitch) const {
    ::ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, sink, pitch);
}

TempoEstimate DirectAudioWork::DetectTempo(const std::string& path, ProgressSink& sink) const {
    return ::DetectTempo(path, sink);
}

std::unique_ptr<SongPlayer> DirectAudioWork::MakePlayer(PlaybackSink& sink) const {
    return std::make_unique<Player>(sink);
}
