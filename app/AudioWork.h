// What the windows ask of the converter, the tempo detector, the straightening, the player and
// the listening. The window holds only
// this interface, so that the program can load them, and the audio and signal libraries they
// bring, when they are first needed instead of at every start (OnDemandAudioWork); the tests and
// the module itself use DirectAudioWork.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/DetectTempo.h"
#include "converter/ConvertWaveTempo.h"
#include "converter/ProgressSink.h"
#include "platform/Exceptions.h"
#include "playback/PlaybackSink.h"
#include "playback/SongPlayer.h"
#include "recording/Listening.h"
#include "soundfile/PeakSummary.h"
#include "soundfile/SongLength.h"

class AudioWork {
public:
    virtual ~AudioWork() = default;

    // As ConvertWaveTempo and DetectTempo, with their reports and errors.
    virtual void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                                  double sourceTempo, double targetTempo, ProgressSink& sink,
                                  Pitch pitch) const = 0;
    virtual TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink) const = 0;
    // As StraightenTempo (the song's beats on one grid at `targetTempo`, 0 for the song's own
    // mean tempo, the pitch kept); a work that cannot straighten says so.
    virtual void StraightenTempo(const std::string& sourcePath, const std::string& targetPath,
                                 double targetTempo, ProgressSink& sink) const {
        (void)sourcePath, (void)targetPath, (void)targetTempo, (void)sink;
        throw Exception("Das Begradigen ist hier nicht möglich");
    }
    // The same for a passage of the source alone; a work that cannot write one says so.
    virtual void ConvertPassage(const std::string& sourcePath, const std::string& targetPath,
                                Passage passage, double sourceTempo, double targetTempo,
                                ProgressSink& sink, Pitch pitch) const {
        (void)sourcePath, (void)targetPath, (void)passage, (void)sourceTempo, (void)targetTempo,
            (void)sink, (void)pitch;
        throw Exception("Ein Abschnitt allein lässt sich hier nicht schreiben");
    }
    virtual void StraightenPassage(const std::string& sourcePath, const std::string& targetPath,
                                   Passage passage, double targetTempo, ProgressSink& sink) const {
        (void)sourcePath, (void)targetPath, (void)passage, (void)targetTempo, (void)sink;
        throw Exception("Ein Abschnitt allein lässt sich hier nicht schreiben");
    }
    // The length of the song at `path`, read from it (for some formats by decoding it whole);
    // none where it cannot be read or this work does not read songs. Callable on any thread.
    virtual SongLength LengthOf(const std::string& path) const {
        (void)path;
        return {};
    }
    // The overview of the song at `path` in `columns` columns (ReadPeakSummary), given up once
    // `stopped` says so; none where it cannot be read or this work does not read songs.
    // Callable on any thread.
    virtual std::optional<PeakSummary> SummaryOf(const std::string& path, int columns,
                                                 const std::function<bool()>& stopped) const {
        (void)path, (void)columns, (void)stopped;
        return std::nullopt;
    }
    // The song's beats in seconds as DetectBeats finds them, with its reports (a sink that
    // raises stops it); none where the song has none to find or this work does not find them.
    // Callable on any thread.
    virtual std::vector<double> BeatsOf(const std::string& path, ProgressSink& sink) const {
        (void)path, (void)sink;
        return {};
    }
    // A player that reports to `sink`; none where this work cannot play.
    virtual std::unique_ptr<SongPlayer> MakePlayer(PlaybackSink& sink) const {
        (void)sink;
        return nullptr;
    }
    // Listening to the sound server's default input for the tempo (ListenTo), telling `sink`;
    // none where this work cannot listen.
    virtual std::unique_ptr<Listening> Listen(ListeningSink& sink) const {
        (void)sink;
        return nullptr;
    }
};
