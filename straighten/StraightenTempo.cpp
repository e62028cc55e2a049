#include "straighten/StraightenTempo.h"

#include <cmath>

#include "analysis/DetectBeats.h"
#include "platform/Refused.h"
#include "platform/ReplacementFile.h"
#include "soundfile/SongLength.h"
#include "straighten/BeatMap.h"
#include "straighten/StraighteningMessages.h"

namespace {

constexpr int64_t kBeatShare = 20;  // of the bar, in percent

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

}  // namespace

void StraightenTempo(const std::string& sourcePath, const std::string& targetPath,
                     std::optional<double> targetTempo, ProgressSink& sink, Tags tags,
                     ExistingTarget existing, int smoothingBeats) {
    if (targetTempo && !(*targetTempo > 0 && std::isfinite(*targetTempo)))
        throw Refused(straightening_messages::kTargetTempoNotPositive);
    // Before the beat pass, which takes a while: a target that cannot be written is said at once.
    ReplacementFile::CheckTarget(targetPath);
    sink.PathChosen(ConversionPath::kPitchKept);
    ShareOfBar beatPass(sink, 0, kBeatShare);
    const std::vector<double> beats = DetectBeats(sourcePath, beatPass);
    const SongLength song = ReadSongLength(sourcePath);
    const BeatMap mapped = MapBeats(beats, song.rate, song.frames, targetTempo, smoothingBeats);
    ShareOfBar stretchPasses(sink, kBeatShare, 100);
    StretchByTimeMap(sourcePath, targetPath, mapped.map, mapped.speed, mapped.targetTempo,
                     stretchPasses, tags, existing);
    sink.Finished();
}
