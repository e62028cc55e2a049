/*
 * Makes a copy of an audio file at another tempo: it checks the request, opens the source once,
 * picks the path that converts it and hands that path a finishing step. OpenedSource holds what
 * outlasts the choice of path: the open file, its version at the start, the tags and the damage
 * found. The tags must be set before the conversion, which calls the finishing step on its output;
 * the damage is noted after it, and Done comes last because it closes the source.
 */
#include "converter/ConvertWaveTempo.h"

#include <limits>
#include <optional>

#include "converter/ConverterMessages.h"
#include "converter/DamageWarning.h"
#include "converter/TagCarrying.h"
#include "converter/exact/BlockReader.h"
#include "converter/exact/ExactWaveConversion.h"
#include "converter/general/GeneralConversion.h"
#include "converter/pitch/PitchKeepingConversion.h"
#include "platform/FloatingPoint.h"
#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "platform/TimeGoneAndLeft.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"
#include "soundfile/TargetFormat.h"

using namespace converter_messages;

namespace {

// q = target / source - 1: the step per output frame is applied as q + 1.
double SpeedRatioLessOne(double sourceTempo, double targetTempo) {
    const Extended ratio = Divide(targetTempo, sourceTempo);
    // Put as a negation so that a NaN ratio, for which every comparison is false, is refused too.
    if (!(ratio >= 0 && ratio <= std::numeric_limits<double>::max()))
        throw Refused(kRatioNotSupported);
    // From 120 to 150 the ratio is 1.25 and q is 0.25; the 1 is taken off before the rounding to
    // double.
    return StoreDouble(ratio - 1);
}

// Why no path reads the source: the chunk walk's finding for what is a RIFF/WAVE file at all,
// else libsndfile's.
[[noreturn]] void RefuseUnreadable(const ExactWaveCheck& check, const std::string& sndfileReason) {
    // The refusals are told apart by their text alone, so kNotWave must stay word for word what
    // the chunk walk raises for a file of another kind.
    if (check.layoutRefused && std::string(check.layoutRefused->what()) != kNotWave)
        throw *check.layoutRefused;
    throw Refused(soundfile_messages::kNotAudio, sndfileReason);
}

// The source as every path reads it, with the checks that hold before any output and at its end.
class OpenedSource {
public:
    // The version is taken before anything is read, so that a change at any time during the
    // conversion shows in Finish.
    OpenedSource(const std::string& sourcePath, const std::string& targetPath)
        : file(RecordFile::OpenForReading(sourcePath)), read_(file.CurrentVersion()) {
        if (file.IsFile(targetPath)) throw Refused(kTargetIsSource);
    }

    // The finishing step: what was read must still be the source, then the tags if carried.
    FinishingStep Finish() {
        // The step holds `this` and looks at `carrying` only when it runs: the OpenedSource must
        // stay in place until the conversion returns.
        return [this](RecordFile& output, int format) {
            if (file.CurrentVersion() != read_) throw Refused(soundfile_messages::kSourceChanged);
            if (carrying) (*carrying)(output, format);
        };
    }
    // Closes the source; says what the output lacks, then that it is done.
    void Done(ProgressSink& sink) {
        file.Close();
        if (damage) sink.Warning(*damage);
        if (carrying && carrying->lost()) sink.Warning(kTagsNotCarried);
        sink.Finished();
    }

    RecordFile file;
    // Empty where the tags are left out; Finish and Done then pass over it.
    std::optional<TagCarrying> carrying;
    std::optional<std::string> damage;  // of what was read

private:
    RecordFile::Version read_;
};

}  // namespace

void CheckPassage(const Passage& passage, int64_t frames, int rate) {
    // Whole seconds, cut: frame 100000 at 44100 gives 2. A rate of 0 counts as 1, against a
    // division by zero.
    const auto time = [&](int64_t frame) { return MinutesAndSeconds(frame / std::max(1, rate)); };
    if (passage.frames() <= 0 || passage.start < 0) throw Refused(kPassageEmpty);
    // The end is exclusive, so a passage may end exactly at `frames`.
    if (passage.end > frames) throw Refused(kPassageBeyondSong, {time(passage.end), time(frames)});
}

void KeepToPassage(SoundFile& source, const std::optional<Passage>& passage) {
    if (!passage) return;
    CheckPassage(*passage, source.info().frames, source.info().samplerate);
    if (!source.KeepToPassage(passage->start, passage->end)) throw Refused(kPassageNotSought);
}

// The exact path takes 16-bit stereo PCM WAV into a WAV target; libsndfile everything else, and
// every conversion that keeps the pitch.
void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                      double sourceTempo, double targetTempo, ProgressSink& sink, Pitch pitch,
                      Tags tags, ExistingTarget existing, const std::optional<Passage>& passage) {
    const double q = SpeedRatioLessOne(sourceTempo, targetTempo);
    OpenedSource source(sourcePath, targetPath);
    const Container container = ContainerOf(targetPath);
    BlockReader in(source.file);
    // Planned even where the exact path cannot be taken: RefuseUnreadable needs the finding if
    // libsndfile fails as well.
    const ExactWaveCheck exact = PlanExactWave(in, source.file.Size(), q);
    // The exact plan covers the whole data chunk, so a passage goes to the other branch even for a
    // fitting WAV.
    if (pitch == Pitch::kFollowsTempo && container == Container::kWave && exact.plan && !passage) {
        if (tags == Tags::kCarried)
            source.carrying.emplace(source.file, SF_FORMAT_WAV, targetTempo, q + 1);
        sink.PathChosen(ConversionPath::kExact);
        ConvertExactWave(source.file, *exact.plan, targetPath, q, sink, ExactWaveSpeed(),
                         source.Finish(), existing);
    } else {
        std::string why;
        // Decodes through the descriptor already open, so the version check in Finish covers the
        // same file; `source.file` must stay open while `decoded` reads.
        SoundFile decoded = SoundFile::OpenForReading(source.file.descriptor(), why);
        if (!decoded.IsOpen()) RefuseUnreadable(exact, why);
        KeepToPassage(decoded, passage);
        if (tags == Tags::kCarried)
            source.carrying.emplace(source.file, decoded.info().format, targetTempo, q + 1);
        sink.PathChosen(pitch == Pitch::kKept ? ConversionPath::kPitchKept
                                              : ConversionPath::kGeneral);
        if (pitch == Pitch::kKept)
            ConvertKeepingPitch(decoded, targetPath, container, q, sink, source.Finish(), existing);
        else
            ConvertWithSndfile(decoded, targetPath, container, q, sink, GeneralSpeed(),
                               source.Finish(), existing);
        // Asked only now, since damage is met while the conversion reads.
        source.damage = DamageWarning(decoded);
    }
    source.Done(sink);
}

void StretchByTimeMap(const std::string& sourcePath, const std::string& targetPath,
                      const TimeMap& map, double speed, double targetTempo, ProgressSink& sink,
                      Tags tags, ExistingTarget existing, const FinishingStep& check,
                      const std::optional<Passage>& passage) {
    // Unlike a q, `speed` is the ratio itself: zero, negative, infinite and NaN values all stop
    // here, before the source is opened.
    if (!(speed > 0 && speed <= std::numeric_limits<double>::max()))
        throw Refused(kRatioNotSupported);
    OpenedSource source(sourcePath, targetPath);
    std::string why;
    SoundFile decoded = SoundFile::OpenForReading(source.file.descriptor(), why);
    if (!decoded.IsOpen()) {
        // The chunk walk runs here only to find the reason for the refusal.
        BlockReader in(source.file);
        RefuseUnreadable(PlanExactWave(in, source.file.Size(), speed - 1), why);
    }
    KeepToPassage(decoded, passage);
    if (tags == Tags::kCarried)
        source.carrying.emplace(source.file, decoded.info().format, targetTempo, speed);
    sink.PathChosen(ConversionPath::kPitchKept);
    const FinishingStep finish = source.Finish();
    ConvertKeepingPitch(
        decoded, targetPath, ContainerOf(targetPath), speed - 1, sink,
        [&](RecordFile& output, int format) {
            // The caller's check sees the copy before the tags are written into it. An empty
            // std::function would throw when called, hence the test.
            if (check) check(output, format);
            finish(output, format);
        },
        existing, map);
    source.damage = DamageWarning(decoded);
    source.Done(sink);
}
