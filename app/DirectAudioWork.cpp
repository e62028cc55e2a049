/*
 * Each method passes its call on to a free function or, for the player, builds the object, and
 * keeps nothing between calls. Converting, straightening and detecting let errors through to the
 * caller; length, overview and beats turn them into an empty result, since a window can do without
 * those.
 */
#include "app/DirectAudioWork.h"

#include "analysis/DetectBeats.h"
#include "platform/Exceptions.h"
#include "playback/Player.h"
#include "straighten/StraightenTempo.h"

// The leading :: is needed: inside the member the bare name finds the member itself, and these six
// arguments would make it call itself without end.
void DirectAudioWork::ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                                       double sourceTempo, double targetTempo, ProgressSink& sink,
                                       Pitch pitch) const {
    ::ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, sink, pitch);
}

// Without a range the default TempoRange applies, 70 to 180 BPM.
TempoEstimate DirectAudioWork::DetectTempo(const std::string& path, ProgressSink& sink) const {
    return ::DetectTempo(path, sink);
}

// A target of 0 becomes nullopt, the song's own mean tempo; 120 is passed on as 120.
void DirectAudioWork::StraightenTempo(const std::string& sourcePath, const std::string& targetPath,
                                      double targetTempo, ProgressSink& sink) const {
    ::StraightenTempo(sourcePath, targetPath,
                      targetTempo != 0 ? std::optional(targetTempo) : std::nullopt, sink);
}

// The passage comes last in the parameter list, so the tag and target choices before it have to be
// spelled out.
void DirectAudioWork::ConvertPassage(const std::string& sourcePath, const std::string& targetPath,
                                     Passage passage, double sourceTempo, double targetTempo,
                                     ProgressSink& sink, Pitch pitch) const {
    ::ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, sink, pitch,
                       Tags::kCarried, ExistingTarget::kReplaced, passage);
}

void DirectAudioWork::StraightenPassage(const std::string& sourcePath,
                                        const std::string& targetPath, Passage passage,
                                        double targetTempo, ProgressSink& sink) const {
    ::StraightenTempo(
        sourcePath, targetPath, targetTempo != 0 ? std::optional(targetTempo) : std::nullopt, sink,
        Tags::kCarried, ExistingTarget::kReplaced, kStraighteningSmoothing, {}, passage);
}

// Catches every std::exception, running out of memory included, so the reason is lost to the
// caller.
SongLength DirectAudioWork::LengthOf(const std::string& path) const {
    try {
        return ReadSongLength(path);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<PeakSummary> DirectAudioWork::SummaryOf(const std::string& path, int columns,
                                                      const std::function<bool()>& stopped) const {
    try {
        return ReadPeakSummary(path, columns, stopped);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A song that has no beats to find is no failure here: it is drawn without them.
std::vector<double> DirectAudioWork::BeatsOf(const std::string& path, ProgressSink& sink) const {
    // Narrower than in LengthOf and SummaryOf: only Exception and what derives from it gives an
    // empty list; a std::bad_alloc still reaches the caller.
    try {
        return DetectBeats(path, sink);
    } catch (const Exception&) {
        return {};
    }
}

std::unique_ptr<SongPlayer> DirectAudioWork::MakePlayer(PlaybackSink& sink) const {
    return std::make_unique<Player>(sink);
}

// Listens within the same default range that DetectTempo uses.
std::unique_ptr<Listening> DirectAudioWork::Listen(ListeningSink& sink) const {
    return ListenTo(std::nullopt, TempoRange{}, sink);
}
