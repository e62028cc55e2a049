/*
 * Maps libsndfile format codes to tag containers, and uses that mapping both to carry a source's
 * tags into a finished output and to look up a source's tempo tag. The source's container is
 * settled at construction, the output's on each call.
 */
#include "converter/TagCarrying.h"

#include <sndfile.h>

#include "converter/ConverterMessages.h"
#include "platform/Refused.h"
#include "soundfile/MediaFormat.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"
#include "tags/SongTags.h"

using namespace converter_messages;

TagContainer TagContainerOf(int sndfileFormat) {
    switch (sndfileFormat & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
            return TagContainer::kWave;
        case SF_FORMAT_AIFF:
            return TagContainer::kAiff;
        case SF_FORMAT_FLAC:
            return TagContainer::kFlac;
        case SF_FORMAT_MPEG:
            return TagContainer::kMpeg;
        case SF_FORMAT_OGG:
            // The container type alone does not settle how Ogg files are tagged, so the codec
            // decides; FLAC in Ogg, for example, gets kNone.
            switch (sndfileFormat & SF_FORMAT_SUBMASK) {
                case SF_FORMAT_VORBIS:
                    return TagContainer::kVorbis;
                case SF_FORMAT_OPUS:
                    return TagContainer::kOpus;
                default:
                    return TagContainer::kNone;
            }
        case kMediaContainer:
            return TagContainer::kMp4;
        default:  // RF64, W64, CAF, Matroska and the rest: nothing TagLib writes
            return TagContainer::kNone;
    }
}

TagCarrying::TagCarrying(const RecordFile& source, int sourceFormat, double targetTempo,
                         double speed)
    : source_(source),
      sourceContainer_(TagContainerOf(sourceFormat)),
      targetTempo_(targetTempo),
      speed_(speed) {}

void TagCarrying::operator()(RecordFile& output, int sndfileFormat) {
    const TagContainer container = TagContainerOf(sndfileFormat);
    if (container == TagContainer::kNone) return;  // nothing would be carried, nothing is lost
    const SongTags tags = SongTags::Read(source_.descriptor(), sourceContainer_);
    // Set before the early return and before writing, so lost() holds even when a WAV is left bare
    // or the write throws.
    lost_ = tags.broken();
    if (container == TagContainer::kWave && tags.empty()) return;
    int writeFailure = 0;
    if (!tags.WriteInto(output.descriptor(), container, targetTempo_, speed_, &writeFailure)) {
        // A nonzero code from WriteInto is passed on in the error; a failure that leaves it at 0
        // gets the general message.
        if (writeFailure != 0) throw TargetError::Failed(writeFailure);
        throw TargetError(kTagsNotWritten);
    }
}

double TempoTagOf(const std::string& sourcePath) {
    const RecordFile source = RecordFile::OpenForReading(sourcePath);
    std::string why;
    int format = 0;
    {
        // The inner scope ends the decoder before SongTags reads through the same descriptor; only
        // the format is kept, to choose the tag container.
        const SoundFile decoded = SoundFile::OpenForReading(source.descriptor(), why);
        if (!decoded.IsOpen()) throw Refused(soundfile_messages::kNotAudio, why);
        format = decoded.info().format;
    }
    const std::optional<double> tempo =
        SongTags::Read(source.descriptor(), TagContainerOf(format)).tempo();
    if (!tempo) throw Refused(kNoTempoTag);
    return *tempo;
}
