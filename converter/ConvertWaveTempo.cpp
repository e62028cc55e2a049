#include "converter/ConvertWaveTempo.h"

#include <limits>
#include <optional>

#include "converter/ConverterMessages.h"
#include "converter/TagCarrying.h"
#include "converter/exact/BlockReader.h"
#include "converter/exact/ExactWaveConversion.h"
#include "converter/general/GeneralConversion.h"
#include "converter/pitch/PitchKeepingConversion.h"
#include "platform/FloatingPoint.h"
#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"
#include "soundfile/TargetFormat.h"

using namespace converter_messages;

namespace {

// q = target / source - 1: the step per output frame is applied as q + 1.
double SpeedRatioLessOne(double sourceTempo, double targetTempo) {
    const Extended ratio = Divide(targetTempo, sourceTempo);
    if (!(ratio >= 0 && ratio <= std::numeric_limits<double>::max()))
        throw Refused(kRatioNotSupported);
    return StoreDouble(ratio - 1);
}

// Why no path reads the source: the chunk walk's finding for what is a RIFF/WAVE file at all,
// else libsndfile's.
[[noreturn]] void RefuseUnreadable(const ExactWaveCheck& check, const std::string& sndfileReason) {
    if (check.layoutRefused && std::string(check.layoutRefused->what()) != kNotWave)
        throw *check.layoutRefused;
    throw Refused(soundfile_messages::kNotAudio, sndfileReason);
}

}  // namespace

// The exact path takes 16-bit stereo PCM WAV into a WAV target; libsndfile everything else, and
// every conversion that keeps the pitch.
void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                      double sourceTempo, double targetTempo, ProgressSink& sink, Pitch pitch,
                      Tags tags, ExistingTarget existing) {
    const double q = SpeedRatioLessOne(sourceTempo, targetTempo);
    RecordFile source = RecordFile::OpenForReading(sourcePath);
    const RecordFile::Version read = source.CurrentVersion();
    if (source.IsFile(targetPath)) throw Refused(kTargetIsSource);
    const Container container = ContainerOf(targetPath);
    BlockReader in(source);
    const ExactWaveCheck exact = PlanExactWave(in, source.Size(), q);
    std::optional<TagCarrying> carrying;
    // Before anything is committed: what was read must still be the source.
    const auto finish = [&](RecordFile& output, int format) {
        if (source.CurrentVersion() != read) throw Refused(kSourceChanged);
        if (carrying) (*carrying)(output, format);
    };
    if (pitch == Pitch::kFollowsTempo && container == Container::kWave && exact.plan) {
        if (tags == Tags::kCarried) carrying.emplace(source, SF_FORMAT_WAV, targetTempo, q + 1);
        sink.PathChosen(ConversionPath::kExact);
        ConvertExactWave(source, *exact.plan, targetPath, q, sink, ExactWaveSpeed(), finish,
                         existing);
    } else {
        std::string why;
        SoundFile decoded = SoundFile::OpenForReading(source.descriptor(), why);
        if (!decoded.IsOpen()) RefuseUnreadable(exact, why);
        if (tags == Tags::kCarried)
            carrying.emplace(source, decoded.info().format, targetTempo, q + 1);
        sink.PathChosen(pitch == Pitch::kKept ? ConversionPath::kPitchKept
                                              : ConversionPath::kGeneral);
        if (pitch == Pitch::kKept)
            ConvertKeepingPitch(decoded, targetPath, container, q, sink, finish, existing);
        else
            ConvertWithSndfile(decoded, targetPath, container, q, sink, GeneralSpeed(), finish,
                               existing);
    }
    source.Close();
    if (carrying && carrying->lost()) sink.Warning(kTagsNotCarried);
    sink.Finished();
}
