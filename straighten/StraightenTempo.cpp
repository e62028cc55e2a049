#include "straighten/StraightenTempo.h"

#include <algorithm>
#include <cmath>

#include "analysis/DetectBeats.h"
#include "analysis/DetectTempo.h"
#include "platform/Refused.h"
#include "platform/ReplacementFile.h"
#include "platform/TimeGoneAndLeft.h"
#include "soundfile/SongLength.h"
#include "straighten/BeatMap.h"
#include "straighten/StraighteningMessages.h"
#include "straighten/TargetLevel.h"

namespace {

constexpr int64_t kBeatShare = 20;  // of the bar, in percent
constexpr int64_t kCheckFrom = 88;  // the copy's beats from there on

// A pass's reports as its share of the bar; the path and the finish are the whole's, said once.
class ShareOfBar : public ProgressSink {
public:
    ShareOfBar(ProgressSink& bar, int64_t from, int64_t to) : bar_(bar), from_(from), to_(to) {}
    void Report(int64_t percent) override { bar_.Report(from_ + percent * (to_ - from_) / 100); }
    void Warning(const std::string& message) override { bar_.Warning(message); }
    void Finished() override {}
    void Working() override { bar_.Working(); }

private:
    ProgressSink& bar_;
    int64_t from_, to_;
};

// A target at another level is written as asked, with a word.
void WarnOfAnotherLevel(double targetTempo, const std::vector<double>& beats, ProgressSink& sink) {
    const double own = 60 * static_cast<double>(beats.size() - 1) / (beats.back() - beats.front());
    if (const std::optional<std::string> words = AnotherLevel(targetTempo, own))
        sink.Warning(*words);
}

// A time in the copy as a time in the source, between the map's entries in proportion.
double SourceSecondsOf(double copySeconds, const BeatMap& mapped, int rate) {
    double copyFrom = 0, sourceFrom = 0;
    for (const auto& [from, to] : mapped.map) {
        const double copyTo = static_cast<double>(to) / rate;
        const double sourceTo = static_cast<double>(from) / rate;
        if (copySeconds <= copyTo)
            return sourceFrom +
                   (copySeconds - copyFrom) * (sourceTo - sourceFrom) / (copyTo - copyFrom);
        copyFrom = copyTo;
        sourceFrom = sourceTo;
    }
    // Past the last entry at the song's mean ratio: near enough for a message.
    return sourceFrom + (copySeconds - copyFrom) * mapped.speed;
}

}  // namespace

void StraightenTempo(const std::string& sourcePath, const std::string& targetPath,
                     std::optional<double> targetTempo, ProgressSink& sink, Tags tags,
                     ExistingTarget existing, int smoothingBeats, TempoRange range,
                     const std::optional<Passage>& passage) {
    if (targetTempo && !(*targetTempo > 0 && std::isfinite(*targetTempo)))
        throw Refused(straightening_messages::kTargetTempoNotPositive);
    // Before the beat pass, which takes a while: a target that cannot be written is said at once.
    ReplacementFile::CheckTarget(targetPath);
    sink.PathChosen(ConversionPath::kPitchKept);
    SongLength song = ReadSongLength(sourcePath);
    if (passage) CheckPassage(*passage, song.frames, song.rate);
    ShareOfBar beatPass(sink, 0, kBeatShare);
    std::vector<double> beats = DetectBeats(sourcePath, beatPass, range);
    // A passage alone: its beats, from its start, and its length.
    const double passageStart = passage ? static_cast<double>(passage->start) / song.rate : 0;
    if (passage) {
        const double passageEnd = static_cast<double>(passage->end) / song.rate;
        std::erase_if(beats, [&](double at) { return at < passageStart || at >= passageEnd; });
        for (double& at : beats) at -= passageStart;
        song.frames = passage->frames();
        if (beats.size() < 2) throw TempoNotFound(straightening_messages::kPassageWithoutBeats);
    }
    if (targetTempo) WarnOfAnotherLevel(*targetTempo, beats, sink);
    const BeatMap mapped = MapBeats(beats, song.rate, song.frames, targetTempo, smoothingBeats);
    ShareOfBar stretchPasses(sink, kBeatShare, kCheckFrom);
    // The copy's own beats must lie on its grid before it replaces anything: better a refusal
    // than a copy that jumps where the beat was lost.
    const FinishingStep check = [&](RecordFile& copy, int) {
        ShareOfBar checkPass(sink, kCheckFrom, 100);
        std::optional<double> left;
        try {
            left = WhereTheGridIsLeft(copy, mapped.targetTempo, mapped.firstBeat, mapped.lastBeat,
                                      checkPass);
        } catch (const TempoNotFound&) {
            return;  // too short, or too little beat left to judge: the source's was followed
        }
        if (left)
            throw Refused(straightening_messages::kBeatLost,
                          MinutesAndSeconds(static_cast<long long>(std::max(
                              0.0, passageStart + SourceSecondsOf(*left, mapped, song.rate)))));
    };
    StretchByTimeMap(sourcePath, targetPath, mapped.map, mapped.speed, mapped.targetTempo,
                     stretchPasses, tags, existing, check, passage);
    sink.Finished();
}
