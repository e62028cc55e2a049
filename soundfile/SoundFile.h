// A sound file read or written by libsndfile through a descriptor that stays its owner's: the
// caller opens (read-only for a source), closes and renames; this only decodes and encodes. A
// source that libsndfile refuses is read through FFmpeg where its module knows it (M4A, MP4,
// MOV, Matroska, WebM; MediaSource.h), under a format of its own (MediaFormat.h); a target of
// that format is an M4A written through it.
// The channels are read and written in WAV's order of their usual places (ChannelOrder.h), each
// file's own order and places mapped onto it: Vorbis' and Opus', FFmpeg's layouts, the places
// libsndfile reads from a WAV's mask or an AIFF's or CAF's channel chunk.
// Frames are read and written as 32-bit integers (full scale), floats or doubles, or for plain
// data as its own bytes. Failures raise Refused with libsndfile's text; a target's raise
// TargetError, with the system's reason wherever it gave one (every write is checked).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "media/MediaDecoder.h"
#include "media/MediaEncoder.h"
#include "soundfile/ChannelOrder.h"
#include "soundfile/CheckedTargetIo.h"
#include "soundfile/SampleBytes.h"

class SoundFile {
public:
    // Whether the file can be decoded; why not goes to `why`.
    static SoundFile OpenForReading(int descriptor, std::string& why);
    // Raises when libsndfile cannot make a file of info's format.
    static SoundFile OpenForWriting(int descriptor, const SF_INFO& info);

    SoundFile(SoundFile&& other) noexcept
        : file_(other.file_),
          media_(std::move(other.media_)),
          encoder_(std::move(other.encoder_)),
          info_(other.info_),
          bytes_(other.bytes_),
          io_(std::move(other.io_)),
          order_(std::move(other.order_)),
          channelMap_(std::move(other.channelMap_)),
          passageStart_(other.passageStart_),
          passageEnd_(other.passageEnd_),
          at_(other.at_) {
        other.file_ = nullptr;
    }
    SoundFile& operator=(SoundFile&&) = delete;
    ~SoundFile();

    bool IsOpen() const { return file_ != nullptr || media_ != nullptr; }
    const SF_INFO& info() const { return info_; }

    // Reads up to `frames` frames; fewer only at the end of the file. A read error raises.
    int64_t Read(int32_t* samples, int64_t frames);
    int64_t Read(float* samples, int64_t frames);
    int64_t Read(double* samples, int64_t frames);
    // How the file's data holds its samples where it holds them one by one; none else.
    const std::optional<SampleBytes>& sampleBytes() const { return bytes_; }
    // Whole frames of the data as its bytes, where sampleBytes() says how they lie: as Read.
    int64_t ReadBytes(uint8_t* bytes, int64_t frames);
    // Where each channel as read sounds (SF_CHANNEL_MAP_*): as the file says, else its format's
    // usual places; none beyond the channel counts that have them.
    const std::vector<int>& channelMap() const { return channelMap_; }
    // The source's frames from which on what its decoder could not decode was made silence, in
    // order; within the passage where one is kept, counted from the source's start.
    std::vector<int64_t> damagedFrames() const;
    // Moves to frame `frame`; false when the file cannot seek there.
    bool Seek(int64_t frame);
    // From now on a source is frames [start, end) of itself alone (a passage of it): its length,
    // reads and seeks are the passage's. False where it cannot seek to the start.
    bool KeepToPassage(int64_t start, int64_t end);

    void Write(const int32_t* samples, int64_t frames);
    void Write(const float* samples, int64_t frames);
    void Write(const double* samples, int64_t frames);
    void WriteBytes(const uint8_t* bytes, int64_t frames);

    // Finishes the file (headers, encoder flush); raises what the last writes met.
    void Close();

private:
    SoundFile(SNDFILE* file, const SF_INFO& info, std::unique_ptr<CheckedTargetIo> io = nullptr);
    explicit SoundFile(std::unique_ptr<MediaDecoder> media);
    SoundFile(std::unique_ptr<MediaEncoder> encoder, const SF_INFO& info);
    // Runs an encoder's step, raising what the target met as every target's failures are raised.
    template <typename Step>
    void Encoding(Step step);
    template <typename Sample>
    int64_t ReadMedia(Sample* samples, int64_t frames);
    // A source's channels, sounding at `speakers` (WAV's bits; none: the usual places) in the
    // file's order; `stated`: libsndfile's names of those places, where the file gives them.
    void OrderChannels(std::vector<int> speakers, const std::vector<int>& stated = {});
    template <typename Sample>
    int64_t IntoSongOrder(Sample* samples, int64_t got) const;
    // The frames to write in the file's order: `samples` themselves where it is the song's.
    template <typename Sample>
    const Sample* InFileOrder(const Sample* samples, int64_t frames);
    int64_t Checked(sf_count_t got, int64_t frames);
    // Of `frames` to read, as many as the passage has left; counts those read.
    int64_t Capped(int64_t frames) const;
    int64_t Counted(int64_t got);
    void CheckWritten(sf_count_t put, int64_t frames);

    SNDFILE* file_;
    std::unique_ptr<MediaDecoder> media_;    // instead of file_, for what libsndfile refused
    std::unique_ptr<MediaEncoder> encoder_;  // instead of file_, for an M4A target
    SF_INFO info_;
    std::optional<SampleBytes> bytes_;
    std::unique_ptr<CheckedTargetIo> io_;  // a target's; where it stays put for libsndfile
    ChannelOrder order_;
    std::vector<int> channelMap_;
    std::tuple<std::vector<int32_t>, std::vector<float>, std::vector<double>> reordered_;
    int64_t passageStart_ = 0;
    std::optional<int64_t> passageEnd_;
    int64_t at_ = 0;  // the next frame read
};
