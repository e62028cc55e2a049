/*
 * Turns interleaved samples into Apple Lossless or AAC packets and muxes them into an M4A file on
 * the caller's descriptor. OpenFfmpegEncoder builds an encoder and sets it up; then come the Write
 * calls and one Finish, after which the codec takes no more sound. Samples gather in one plane per
 * channel until a codec frame is full, go through the codec, and come out as packets for the
 * muxer, whose bytes reach the descriptor through the I/O callbacks.
 */
#include "media/FfmpegEncoder.h"

#include "media/FfmpegIo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
}
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Multiplied by the channel count in Open: stereo gets 256000 bit/s.
constexpr int64_t kAacBitsPerChannel = 128000;

// The song's places where the encoder takes any layout or lists them; else the first it lists
// for the count (Apple Lossless defines one layout for each count).
void ChooseLayout(const AVCodec* encoder, const std::vector<int>& speakers, int channels,
                  AVChannelLayout& layout) {
    // The mask says which places are used, not their order: speakers {0, 1} and {1, 0} both give
    // 3. Places outside 0 to 63 add no bit, as the shift would be undefined for them.
    uint64_t mask = 0;
    for (const int speaker : speakers)
        if (speaker >= 0 && speaker < 64) mask |= uint64_t{1} << speaker;
    AVChannelLayout song{};
    // A place that is -1 or listed twice leaves fewer bits than channels, so the counts disagree
    // and FFmpeg's default layout for the count is taken. An empty list ends there too.
    if (static_cast<int>(speakers.size()) != channels ||
        av_channel_layout_from_mask(&song, mask) < 0 || song.nb_channels != channels)
        av_channel_layout_default(&song, channels);
    const AVChannelLayout* chosen = &song;
    if (encoder->ch_layouts) {
        const AVChannelLayout* forCount = nullptr;
        // The list ends at an entry with zero channels. An exact match wins wherever it stands;
        // until one is found, the first entry of the same count is held. With neither, the song's
        // layout stays and avcodec_open2 decides on it.
        for (const AVChannelLayout* held = encoder->ch_layouts; held->nb_channels; ++held) {
            if (av_channel_layout_compare(held, &song) == 0) {
                forCount = held;
                break;
            }
            if (!forCount && held->nb_channels == channels) forCount = held;
        }
        if (forCount) chosen = forCount;
    }
    av_channel_layout_copy(&layout, chosen);
    av_channel_layout_uninit(&song);
}

// The object's address is given to the I/O context as the callbacks' argument, so it must not move
// while that context lives.
class FfmpegEncoder : public MediaEncoder {
public:
    FfmpegEncoder(int descriptor, const MediaTargetFormat& format)
        : place_{descriptor}, format_(format) {}
    // Runs too where Open gave up half way, so pointers may still be null. The buffer is freed
    // through io_, since libavformat may have replaced the one Open allocated and
    // avio_context_free leaves it alone.
    ~FfmpegEncoder() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (muxer_) avformat_free_context(muxer_);
        if (io_) av_freep(&io_->buffer);
        avio_context_free(&io_);
    }

    // Empty, or why the encoder does not take the format.
    std::string Open() {
        const bool lossless = format_.losslessBits > 0;
        const AVCodec* encoder = avcodec_find_encoder(lossless ? AV_CODEC_ID_ALAC : AV_CODEC_ID_AAC);
        if (!encoder) return "kein Encoder";
        constexpr int kBufferBytes = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
        io_ = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, &WritePacket, &SeekTo);
        if (!io_ || avformat_alloc_output_context2(&muxer_, nullptr, "ipod", nullptr) < 0 || !muxer_)
            throw std::bad_alloc();
        muxer_->pb = io_;
        muxer_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;  // no "Lavf" encoder tag
        stream_ = avformat_new_stream(muxer_, nullptr);
        codec_ = avcodec_alloc_context3(encoder);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!stream_ || !codec_ || !packet_ || !frame_) throw std::bad_alloc();
        codec_->sample_rate = format_.rate;
        ChooseLayout(encoder, format_.speakers, format_.channels, codec_->ch_layout);
        // The layout chosen may differ from the song's, so the places are read back from it.
        // FFmpeg's channel numbers up to AV_CHAN_TOP_BACK_RIGHT equal the bit numbers of WAV's
        // mask; others become -1.
        for (int c = 0; c < codec_->ch_layout.nb_channels; ++c) {
            const AVChannel place = av_channel_layout_channel_from_index(&codec_->ch_layout, c);
            speakers_.push_back(place >= 0 && place <= AV_CHAN_TOP_BACK_RIGHT ? place : -1);
        }
        // One tick is one sample frame, which lets Encode count its timestamps in frames.
        codec_->time_base = AVRational{1, format_.rate};
        if (lossless) {
            // 24-bit sound travels in the top bits of 32-bit samples; bits_per_raw_sample tells
            // the codec how many of them count.
            codec_->sample_fmt = format_.losslessBits == 16 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S32P;
            codec_->bits_per_raw_sample = format_.losslessBits;
        } else {
            codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
            codec_->bit_rate = kAacBitsPerChannel * format_.channels;
        }
        // Must come before avcodec_open2: it makes the codec put its setup bytes into extradata,
        // which is copied to the stream below for the muxer's header.
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int error = avcodec_open2(codec_, encoder, nullptr); error < 0)
            return FfmpegReason(error);
        stream_->time_base = codec_->time_base;
        if (const int error = avcodec_parameters_from_context(stream_->codecpar, codec_); error < 0)
            return FfmpegReason(error);
        if (const int error = avformat_write_header(muxer_, nullptr); error < 0) {
            Check(error);
            return FfmpegReason(error);
        }
        // A codec that reports 0 prescribes no frame size, so the block size is free to choose.
        frameSize_ = codec_->frame_size > 0 ? codec_->frame_size : 4096;
        planes_.assign(static_cast<std::size_t>(format_.channels), {});
        return "";
    }

    void Write(const int32_t* samples, int64_t frames) override {
        Take(samples, frames, [](int32_t v) { return v; });
    }
    void Write(const float* samples, int64_t frames) override {
        Take(samples, frames, [](float v) { return static_cast<double>(v); });
    }
    void Write(const double* samples, int64_t frames) override {
        Take(samples, frames, [](double v) { return v; });
    }

    void Finish() override {
        // The rest, shorter than a full frame, may only go last. The null frame then tells the
        // codec to give out what it still holds, and the trailer must wait until Drain has passed
        // those packets on.
        if (held_ > 0) Encode(held_);
        Check(avcodec_send_frame(codec_, nullptr));
        Drain();
        Check(av_write_trailer(muxer_));
        // avio_flush returns nothing, so a failed last write shows only in failure_ and
        // io_->error.
        avio_flush(io_);
        if (failure_ != 0 || io_->error < 0) throw std::runtime_error(FfmpegReason(io_->error));
    }

    int failure() const override { return failure_; }
    const std::vector<int>& speakers() const override { return speakers_; }

private:
    static int WritePacket(void* self, uint8_t* from, int bytes) {  // FFmpeg 5 declares it so
        auto* encoder = static_cast<FfmpegEncoder*>(self);
        int done = 0;
        // pwrite may take only a part, so the loop goes on behind what is done. An interrupted
        // call is repeated, and a write of 0 bytes counts as EIO, or the loop might never end.
        while (done < bytes) {
            const DescriptorPlace& place = encoder->place_;
            const ssize_t put = pwrite(place.descriptor, from + done,
                                       static_cast<size_t>(bytes - done), place.offset + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                const int error = put < 0 ? errno : EIO;
                if (encoder->failure_ == 0) encoder->failure_ = error;
                return AVERROR(error);
            }
            done += static_cast<int>(put);
        }
        // The place moves only once the whole block is written; until then the loop adds `done`
        // itself.
        encoder->place_.offset += done;
        return done;
    }
    static int64_t SeekTo(void* self, int64_t offset, int whence) {
        return static_cast<FfmpegEncoder*>(self)->place_.Seek(offset, whence);
    }

    // Raises FFmpeg's reason for a failed step, the system's where a write failed.
    void Check(int result) const {
        if (result >= 0) return;
        if (failure_ != 0) throw std::runtime_error(std::strerror(failure_));
        throw std::runtime_error(FfmpegReason(result));
    }

    // Into the encoder's planes, as its sample format holds them; a full frame is encoded.
    template <typename T, typename Value>
    void Take(const T* samples, int64_t frames, Value value) {
        const auto channels = static_cast<std::size_t>(format_.channels);
        for (int64_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < channels; ++c) {
                // A double holds every int32_t and float exactly, so one path serves all three
                // Write methods without loss.
                const double v = static_cast<double>(value(samples[i * static_cast<int64_t>(channels) + c]));
                planes_[c].push_back(Convert<T>(v));
            }
            if (++held_ == frameSize_) Encode(held_);
        }
    }

    // A sample as the encoder takes it: the integers' top bits, or a float within -1 to 1.
    template <typename T>
    double Convert(double v) const {
        // Integers for AAC are scaled down: 1073741824 becomes 0.5. Floats for Apple Lossless are
        // scaled up and clamped, as 1.0 would give 2147483648, one more than an int32_t holds. For
        // 16 bits the low half is then dropped, rounding down: 1.0 ends as 32767, and an integer
        // of -1 stays -1.
        constexpr bool integers = std::is_same_v<T, int32_t>;
        if (format_.losslessBits == 0) return integers ? v / 2147483648.0 : v;
        const double full = integers ? v : std::clamp(std::round(v * 2147483648.0), -2147483648.0, 2147483647.0);
        return format_.losslessBits == 16 ? std::floor(full / 65536.0) : full;
    }

    // Sends the first `count` frames of the planes to the codec and empties them. The fields set
    // first tell av_frame_get_buffer how much to allocate; av_frame_unref clears them again at the
    // end, so they are set anew for each frame.
    void Encode(int count) {
        frame_->nb_samples = count;
        frame_->format = codec_->sample_fmt;
        frame_->sample_rate = codec_->sample_rate;
        Check(av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout));
        Check(av_frame_get_buffer(frame_, 0));
        Check(av_frame_make_writable(frame_));
        for (std::size_t c = 0; c < planes_.size(); ++c) {
            const std::vector<double>& plane = planes_[c];
            // extended_data reaches all planes, while data has room for only eight.
            uint8_t* into = frame_->extended_data[c];
            for (int i = 0; i < count; ++i) {
                const double v = plane[static_cast<std::size_t>(i)];
                switch (codec_->sample_fmt) {
                    case AV_SAMPLE_FMT_S16P:
                        reinterpret_cast<int16_t*>(into)[i] = static_cast<int16_t>(v);
                        break;
                    case AV_SAMPLE_FMT_S32P:
                        reinterpret_cast<int32_t*>(into)[i] = static_cast<int32_t>(v);
                        break;
                    default:
                        reinterpret_cast<float*>(into)[i] = static_cast<float>(v);
                        break;
                }
            }
            planes_[c].clear();
        }
        // The timestamp is the number of frames sent before: with frames of 1024 it runs 0, 1024,
        // 2048.
        frame_->pts = sent_;
        sent_ += count;
        held_ = 0;
        Check(avcodec_send_frame(codec_, frame_));
        av_frame_unref(frame_);
        Drain();
    }

    // Called after each send, so that the codec has room for the next. EAGAIN means it wants more
    // input, AVERROR_EOF that it is empty after Finish's null frame; both are normal ends.
    void Drain() {
        for (;;) {
            const int got = avcodec_receive_packet(codec_, packet_);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            Check(got);
            // avformat_write_header may have changed the stream's time base, so the codec's ticks
            // are converted.
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            Check(av_interleaved_write_frame(muxer_, packet_));
            // Output is buffered, so a write can fail without this call reporting it; failure_ is
            // looked at as well.
            if (failure_ != 0) Check(AVERROR(failure_));
        }
    }

    DescriptorPlace place_;
    MediaTargetFormat format_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* muxer_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int frameSize_ = 0;
    // Below frameSize_ between calls of Write, as Take encodes at once when it is reached.
    int held_ = 0;  // frames in planes_
    int64_t sent_ = 0;
    std::vector<std::vector<double>> planes_;
    int failure_ = 0;
    std::vector<int> speakers_;
};

}  // namespace

// The log level holds for the whole process. On success `why` is left empty; exceptions from Open
// pass through to the caller.
std::unique_ptr<MediaEncoder> OpenFfmpegEncoder(int descriptor, const MediaTargetFormat& format,
                                                std::string& why) {
    av_log_set_level(AV_LOG_QUIET);
    auto encoder = std::make_unique<FfmpegEncoder>(descriptor, format);
    why = encoder->Open();
    if (!why.empty()) return nullptr;
    return encoder;
}
