/*
 * Forwards each call to the work object that the module's entry function returns. Loaded opens the
 * module under a lock at the first call and hands back the same object from then on. Only the
 * opening is serialised: the lock is released before the forwarded call runs, so a long conversion
 * does not hold up a length lookup on another thread.
 */
#include "app/OnDemandAudioWork.h"

#include "app/AudioWorkModule.h"
#include "platform/LiveTemporaries.h"

OnDemandAudioWork::OnDemandAudioWork(std::string modulePath) : modulePath_(std::move(modulePath)) {}

const AudioWork& OnDemandAudioWork::Loaded() const {
    // Two threads may make the first call together; the second waits here and then finds work_
    // set, so the module is opened once.
    const std::lock_guard lock(loading_);
    if (!work_) {
        // Held in a local until both symbols are found: an exception on the way destroys it and
        // leaves work_ null, which is what lets the next call try again.
        auto module = std::make_unique<SharedModule>(modulePath_);
        const auto entry = reinterpret_cast<AudioWorkEntry>(module->Symbol(kAudioWorkEntry));
        JoinLiveTemporaries(
            reinterpret_cast<LiveTemporariesEntry>(module->Symbol(kLiveTemporariesEntry)));
        // work_ points to what the module's entry returned, so module_ has to be kept for as long
        // as work_ is used.
        work_ = &entry();
        module_ = std::move(module);
    }
    return *work_;
}

void OnDemandAudioWork::ConvertWaveTempo(const std::string& sourcePath,
                                         const std::string& targetPath, double sourceTempo,
                                         double targetTempo, ProgressSink& sink,
                                         Pitch pitch) const {
    Loaded().ConvertWaveTempo(sourcePath, targetPath, sourceTempo, targetTempo, sink, pitch);
}

TempoEstimate OnDemandAudioWork::DetectTempo(const std::string& path, ProgressSink& sink) const {
    return Loaded().DetectTempo(path, sink);
}

void OnDemandAudioWork::StraightenTempo(const std::string& sourcePath,
                                        const std::string& targetPath, double targetTempo,
                                        ProgressSink& sink) const {
    Loaded().StraightenTempo(sourcePath, targetPath, targetTempo, sink);
}

void OnDemandAudioWork::ConvertPassage(const std::string& sourcePath, const std::string& targetPath,
                                       Passage passage, double sourceTempo, double targetTempo,
                                       ProgressSink& sink, Pitch pitch) const {
    Loaded().ConvertPassage(sourcePath, targetPath, passage, sourceTempo, targetTempo, sink, pitch);
}

void OnDemandAudioWork::StraightenPassage(const std::string& sourcePath,
                                          const std::string& targetPath, Passage passage,
                                          double targetTempo, ProgressSink& sink) const {
    Loaded().StraightenPassage(sourcePath, targetPath, passage, targetTempo, sink);
}

SongLength OnDemandAudioWork::LengthOf(const std::string& path) const {
    try {
        return Loaded().LengthOf(path);
    } catch (const std::exception&) {
        // Errors of the lookup itself end here too, so a caller gets an empty length and no
        // reason.
        return {};  // the module's error is shown when it is needed for what the user asked
    }
}

std::optional<PeakSummary> OnDemandAudioWork::SummaryOf(
    const std::string& path, int columns, const std::function<bool()>& stopped) const {
    try {
        return Loaded().SummaryOf(path, columns, stopped);
    } catch (const std::exception&) {
        // OverviewLookup takes none as the end of the question and does not go on to the beats.
        return std::nullopt;  // as for a length: the module's error comes when it is needed
    }
}

std::vector<double> OnDemandAudioWork::BeatsOf(const std::string& path, ProgressSink& sink) const {
    return Loaded().BeatsOf(path, sink);
}

std::unique_ptr<SongPlayer> OnDemandAudioWork::MakePlayer(PlaybackSink& sink) const {
    return Loaded().MakePlayer(sink);
}

std::unique_ptr<Listening> OnDemandAudioWork::Listen(ListeningSink& sink) const {
    return Loaded().Listen(sink);
}
