// The converter and the tempo detector from their module, opened at the first conversion or
// detection and kept open from then on. A module that is missing or broken fails that call with
// the loader's error (the window shows it); the next call tries again.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/AudioWork.h"
#include "platform/SharedModule.h"

class OnDemandAudioWork : public AudioWork {
public:
    explicit OnDemandAudioWork(std::string modulePath);

    void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                          double sourceTempo, double targetTempo, ProgressSink& sink,
                          Pitch pitch) const override;
    TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink) const override;
    void StraightenTempo(const std::string& sourcePath, const std::string& targetPath,
                         double targetTempo, ProgressSink& sink) const override;
    void ConvertPassage(const std::string& sourcePath, const std::string& targetPath,
                        Passage passage, double sourceTempo, double targetTempo, ProgressSink& sink,
                        Pitch pitch) const override;
    void StraightenPassage(const std::string& sourcePath, const std::string& targetPath,
                           Passage passage, double targetTempo, ProgressSink& sink) const override;
    SongLength LengthOf(const std::string& path) const override;
    std::optional<PeakSummary> SummaryOf(const std::string& path, int columns,
                                         const std::function<bool()>& stopped) const override;
    std::vector<double> BeatsOf(const std::string& path, ProgressSink& sink) const override;
    std::unique_ptr<SongPlayer> MakePlayer(PlaybackSink& sink) const override;
    std::unique_ptr<Listening> Listen(ListeningSink& sink) const override;

private:
    const AudioWork& Loaded() const;

    std::string modulePath_;
    mutable std::mutex loading_;  // a song's length is looked up beside other work
    mutable std::unique_ptr<SharedModule> module_;
    mutable const AudioWork* work_ = nullptr;
};
