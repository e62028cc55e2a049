/*
 * Reads a source or writes a target through one of two backends, libsndfile or a media decoder or
 * encoder, chosen when the file is opened. Opening also settles the channel order that later calls
 * apply. A sample read is cut to the passage, decoded, put into the song's order and then counted,
 * so the position moves only by frames delivered. A sample write is put into the file's order
 * first and checked for failure afterwards. A target needs Close for its last errors to be raised,
 * since the destructor drops them.
 */
#include "soundfile/SoundFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/Refused.h"
#include "soundfile/LibraryReason.h"
#include "soundfile/MediaFormat.h"
#include "soundfile/MediaSource.h"
#include "soundfile/OpusMapping.h"
#include "soundfile/SoundFileMessages.h"
#include "soundfile/WaveSpeakers.h"

using namespace soundfile_messages;

namespace {

std::string Text(SNDFILE* file) { return SndfileReason(sf_error(file), sf_strerror(file)); }

// Why an open failed is kept by libsndfile in one place for the whole process: conversions on
// several threads open one at a time, so that each reads its own reason.
std::mutex opening;

// Where libsndfile's Vorbis and Opus give their channels: in the order their streams hold them.
bool InVorbisOrder(int format) {
    // Ogg can also hold FLAC, which does not use this order, so the container alone does not
    // decide.
    const int subtype = format & SF_FORMAT_SUBMASK;
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
           (subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS);
}

// The places of an Ogg source's channels by its codec's rules, where libsndfile states none:
// Opus' mapping families other than 0 and 1 give no places.
std::vector<int> OggSpeakers(int descriptor, const SF_INFO& info) {
    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) {
        const std::optional<int> family = OpusMappingFamily(descriptor);
        // One kNoSpeaker for each channel, not an empty list: OrderChannels would take an empty
        // list as a request for the usual places.
        if (family && *family != 0 && *family != 1)
            return std::vector<int>(static_cast<std::size_t>(info.channels), kNoSpeaker);
    }
    return VorbisSpeakers(info.channels);
}

}  // namespace

// Tries libsndfile first and keeps its reason in `why` when it refuses, then hands the same
// descriptor to the media module. If that gives no decoder either, the result is an object whose
// IsOpen() is false.
SoundFile SoundFile::OpenForReading(int descriptor, std::string& why) {
    {
        SF_INFO info{};
        std::lock_guard lock(opening);
        // libsndfile closes the descriptor it is given when it cannot open the file, whatever it
        // is told: it gets a copy of its own, which it closes in either case.
        const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (own < 0) throw Refused(kSourceNotRead, InOutError(errno).what());
        // SF_TRUE makes sf_close close the copy. The copy shares its file offset with the caller's
        // descriptor, so reading here moves that one as well.
        SNDFILE* file = sf_open_fd(own, SFM_READ, &info, SF_TRUE);
        if (file) {
            // The object owns the handle from here on, so an exception in the steps below still
            // closes it.
            SoundFile opened(file, info);
            std::vector<int> stated(static_cast<std::size_t>(info.channels));
            if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, stated.data(),
                           static_cast<int>(stated.size() * sizeof(int))) == SF_TRUE)
                opened.OrderChannels(SpeakersOfChannelMap(stated), stated);
            else
                opened.OrderChannels(InVorbisOrder(info.format) ? OggSpeakers(descriptor, info)
                                                                : std::vector<int>{});
            return opened;
        }
        why = Text(nullptr);
    }
    // Outside the lock: FFmpeg keeps no reason of its own for the process, and counting a
    // Matroska file's frames decodes it whole.
    return SoundFile(OpenMediaSource(descriptor, why));
}

SoundFile::SoundFile(std::unique_ptr<MediaDecoder> media)
    : file_(nullptr), media_(std::move(media)), info_{} {
    // Without a decoder the object stays closed, with an info of zeros.
    if (!media_) return;
    const MediaStreamInfo& stream = media_->info();
    info_.frames = stream.frames;
    info_.samplerate = stream.rate;
    info_.channels = stream.channels;
    info_.format = MediaFormatOf(stream);
    info_.sections = 1;
    info_.seekable = SF_TRUE;
    OrderChannels(stream.speakers);
}

// `speakers` lists places in the file's channel order, and the map is kept in the order the caller
// reads. Three Vorbis channels come as {0, 2, 1} and are delivered as {0, 1, 2}: left, right,
// centre. With more than eight channels and no places given, the list and the map stay empty.
void SoundFile::OrderChannels(std::vector<int> speakers, const std::vector<int>& stated) {
    if (speakers.empty()) speakers = UsualSpeakers(info_.channels);
    order_ = ChannelOrder(speakers);
    // Stated names are only reordered, not derived again from the speakers: a place without a WAV
    // bit would otherwise come back as invalid.
    channelMap_ = stated.empty() ? ChannelMapOf(order_.InSongOrder(speakers))
                                 : order_.InSongOrder(stated);
    // The data's bytes lie in the file's order.
    if (!order_.keepsOrder()) bytes_.reset();
}

template <typename Sample>
int64_t SoundFile::IntoSongOrder(Sample* samples, int64_t got) const {
    order_.IntoSong(samples, got);
    return got;
}

// The result is either the caller's own pointer or one into a buffer of this object, which holds
// until the next write of the same sample type.
template <typename Sample>
const Sample* SoundFile::InFileOrder(const Sample* samples, int64_t frames) {
    if (order_.keepsOrder()) return samples;
    std::vector<Sample>& reordered = std::get<std::vector<Sample>>(reordered_);
    reordered.resize(static_cast<std::size_t>(frames * info_.channels));
    order_.IntoFile(samples, reordered.data(), frames);
    return reordered.data();
}

SoundFile::SoundFile(std::unique_ptr<MediaEncoder> encoder, const SF_INFO& info)
    : file_(nullptr), encoder_(std::move(encoder)), info_(info) {}

// A system error met by the target takes precedence over the encoder's own text. Exceptions other
// than runtime_error pass through unchanged.
template <typename Step>
void SoundFile::Encoding(Step step) {
    try {
        step(*encoder_);
    } catch (const std::runtime_error& error) {
        if (encoder_->failure() != 0) throw TargetError::Failed(encoder_->failure());
        throw TargetError(FillMessage(kTargetNotWritten, error.what()));
    }
}

template <typename Sample>
int64_t SoundFile::ReadMedia(Sample* samples, int64_t frames) {
    try {
        return media_->Read(samples, frames);
    } catch (const std::runtime_error& error) {
        throw Refused(kSourceNotRead, error.what());
    }
}

SoundFile SoundFile::OpenForWriting(int descriptor, const SF_INFO& info) {
    if ((info.format & SF_FORMAT_TYPEMASK) == kMediaContainer) {
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        // The bit depth is given for Apple Lossless alone; 0 stands for any other subtype.
        const MediaTargetFormat format{info.samplerate, info.channels,
                                       subtype == SF_FORMAT_ALAC_16   ? 16
                                       : subtype == SF_FORMAT_ALAC_24 ? 24
                                                                      : 0,
                                       UsualSpeakers(info.channels)};
        std::string why;
        auto encoder = OpenMediaTarget(descriptor, format, why);
        if (!encoder) throw Refused(kTargetNotMade, why);
        SoundFile made(std::move(encoder), info);
        // The order comes from the places the encoder reports, not from those asked for above.
        made.order_ = ChannelOrder(made.encoder_->speakers());
        return made;
    }
    SF_INFO asked = info;
    // libsndfile keeps the bare pointer to this object as long as the file is open. Being on the
    // heap, it keeps its address when the SoundFile is moved.
    auto io = std::make_unique<CheckedTargetIo>(descriptor);
    std::lock_guard lock(opening);
    SNDFILE* file = sf_open_virtual(&CheckedTargetIo::Callbacks(), SFM_WRITE, &asked, io.get());
    if (!file) {
        if (io->failure() != 0) throw TargetError::Failed(io->failure());
        throw Refused(kTargetNotMade, Text(nullptr));
    }
    SoundFile made(file, asked, std::move(io));
    // With six channels, the LFE is the song's fourth channel and the file's sixth.
    if (InVorbisOrder(asked.format)) made.order_ = ChannelOrder(VorbisSpeakers(asked.channels));
    return made;
}

SoundFile::SoundFile(SNDFILE* file, const SF_INFO& info, std::unique_ptr<CheckedTargetIo> io)
    : file_(file), info_(info), io_(std::move(io)) {
    // Raw reads and writes do not swap bytes, so the byte order has to be known along with the
    // format.
    if (file)
        bytes_ = SampleBytesOf(info.format,
                               sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE);
}

SoundFile::~SoundFile() {
    // Runs before the members are destroyed: closing a target still writes through io_. A
    // moved-from or closed object has a null handle and is skipped.
    if (file_) sf_close(file_);
}

// A short count alone is the end of the file; only together with an error does it raise.
int64_t SoundFile::Checked(sf_count_t got, int64_t frames) {
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR)
        throw Refused(kSourceNotRead, Text(file_));
    return got;
}

// With a passage ending at 1000 and the position at 900, a request for 256 frames becomes 100; at
// or past the end it becomes 0. `frames` must not be negative, as clamp needs its bounds in order.
int64_t SoundFile::Capped(int64_t frames) const {
    return passageEnd_ ? std::clamp<int64_t>(*passageEnd_ - at_, 0, frames) : frames;
}

int64_t SoundFile::Counted(int64_t got) {
    at_ += got;
    return got;
}

int64_t SoundFile::Read(int32_t* samples, int64_t frames) {
    frames = Capped(frames);
    if (media_) return Counted(IntoSongOrder(samples, ReadMedia(samples, frames)));
    return Counted(IntoSongOrder(samples, Checked(sf_readf_int(file_, samples, frames), frames)));
}
int64_t SoundFile::Read(float* samples, int64_t frames) {
    frames = Capped(frames);
    if (media_) return Counted(IntoSongOrder(samples, ReadMedia(samples, frames)));
    return Counted(
        IntoSongOrder(samples, Checked(sf_readf_float(file_, samples, frames), frames)));
}
int64_t SoundFile::Read(double* samples, int64_t frames) {
    frames = Capped(frames);
    if (media_) return Counted(IntoSongOrder(samples, ReadMedia(samples, frames)));
    return Counted(
        IntoSongOrder(samples, Checked(sf_readf_double(file_, samples, frames), frames)));
}

// Only valid where sampleBytes() has a value. The bytes come in the file's channel order. For
// stereo of width 3 a frame is 6 bytes, so 100 bytes read count as 16 frames.
int64_t SoundFile::ReadBytes(uint8_t* bytes, int64_t frames) {
    frames = Capped(frames);
    const int64_t frameBytes = int64_t{info_.channels} * bytes_->width();
    // A frame cut off by the file's end is not one, as Read counts.
    return Counted(Checked(sf_read_raw(file_, bytes, frames * frameBytes) / frameBytes, frames));
}

std::vector<int64_t> SoundFile::damagedFrames() const {
    if (!media_) return {};
    std::vector<int64_t> damaged = media_->damagedFrames();
    // The start belongs to the passage and the end does not: [100, 200) keeps 100 and 199 but
    // drops 200.
    std::erase_if(damaged, [&](int64_t frame) {
        return frame < passageStart_ || (passageEnd_ && frame >= *passageEnd_);
    });
    return damaged;
}

bool SoundFile::Seek(int64_t frame) {
    // at_ and the backends count from the file's start, `frame` from the passage's: in a passage
    // from 1000, frame 50 is 1050. A failed seek leaves at_ as it was.
    const int64_t at = passageStart_ + frame;
    const bool sought = media_ ? media_->Seek(at) : sf_seek(file_, at, SEEK_SET) == at;
    if (sought) at_ = at;
    return sought;
}

bool SoundFile::KeepToPassage(int64_t start, int64_t end) {
    // The former passage is cleared first, because Seek would add its start to the new one.
    passageStart_ = 0;
    passageEnd_.reset();
    // No seek is made when nothing has been read and the passage starts at 0, so this also works
    // for a file that cannot seek.
    if (!(start == 0 && at_ == 0) && !Seek(start)) return false;
    passageStart_ = start;
    passageEnd_ = end;
    info_.frames = end - start;
    return true;
}

// The system's reason for a failed write names the cause best; an encoder that dropped it still
// left it in the I/O.
void SoundFile::CheckWritten(sf_count_t put, int64_t frames) {
    // Checked before the count, so that a failed write raises even if libsndfile reports all
    // frames as taken.
    if (io_ && io_->failure() != 0) throw TargetError::Failed(io_->failure());
    if (put == frames) return;
    throw TargetError(FillMessage(kTargetNotWritten, Text(file_)));
}

void SoundFile::Write(const int32_t* samples, int64_t frames) {
    samples = InFileOrder(samples, frames);
    if (encoder_) return Encoding([&](MediaEncoder& e) { e.Write(samples, frames); });
    CheckWritten(sf_writef_int(file_, samples, frames), frames);
}
void SoundFile::Write(const float* samples, int64_t frames) {
    samples = InFileOrder(samples, frames);
    if (encoder_) return Encoding([&](MediaEncoder& e) { e.Write(samples, frames); });
    CheckWritten(sf_writef_float(file_, samples, frames), frames);
}
void SoundFile::Write(const double* samples, int64_t frames) {
    samples = InFileOrder(samples, frames);
    if (encoder_) return Encoding([&](MediaEncoder& e) { e.Write(samples, frames); });
    CheckWritten(sf_writef_double(file_, samples, frames), frames);
}

// Needs sampleBytes() to have a value, and the bytes already in the file's channel order.
void SoundFile::WriteBytes(const uint8_t* bytes, int64_t frames) {
    const int64_t frameBytes = int64_t{info_.channels} * bytes_->width();
    CheckWritten(sf_write_raw(file_, bytes, frames * frameBytes) / frameBytes, frames);
}

void SoundFile::Close() {
    if (encoder_) {
        Encoding([](MediaEncoder& e) { e.Finish(); });
        encoder_.reset();
        return;
    }
    SNDFILE* const file = file_;
    // Cleared before closing, so that the destructor does not close the handle again when an error
    // is raised below.
    file_ = nullptr;
    const int closed = sf_close(file);
    // Looked at only after sf_close, which may itself write the last data and the header.
    if (io_ && io_->failure() != 0) throw TargetError::Failed(io_->failure());
    if (closed != 0) throw TargetError(FillMessage(kTargetNotWritten, Text(nullptr)));
}
