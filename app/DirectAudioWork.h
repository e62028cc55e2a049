// The converter, the tempo detector and the player called directly, linked into the caller.
#pragma once

#include "app/AudioWork.h"

// Overrides all of AudioWork's operations, also those that by default throw or return nothing, so
// a caller holding the interface gets the real work from each. It has no fields and its methods
// are const: what a call needs comes in as arguments, and what it makes goes back to the caller.
class DirectAudioWork : public AudioWork {
public:
    void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                          double sourceTempo, double targetTempo, ProgressSink& sink,
                          Pitch pitch) const override;
    TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink) const override;
    // The base has a body for this one and those below, so `override` matters: were a signature to
    // drift from the base's, the default there would answer instead, unnoticed.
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
};
