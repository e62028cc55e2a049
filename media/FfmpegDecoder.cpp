#include "media/FfmpegDecoder.h"

#include "media/FfmpegInput.h"
#include "media/FfmpegIo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Decoders settle after a seek within a few of their blocks: the seek lands this far earlier.
constexpr int64_t kPrerollFrames = 8192;
// A stream may end a block short of the length its container states (the encoder's last
// padding); more missing means the file was cut.
constexpr int64_t kShortfallAllowed = 4096;

class FfmpegDecoder : public MediaDecoder {
public:
    explicit FfmpegDecoder(int descriptor) : input_(descriptor) {}
    ~FfmpegDecoder() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
    }

    // Whether the container is known; `why` says what else kept it from being read.
    bool Open(std::string& why) {
        if (input_.Open() < 0) return false;
        format_ = input_.format();
        if (!Taken()) return false;
        try {
            why = Prepare();
        } catch (const std::runtime_error& error) {  // a stream broken within its first frames
            why = error.what();
        }
        return true;
    }

    // Empty once the stream is ready to be read, else why not.
    std::string Prepare() {
        if (const int error = avformat_find_stream_info(format_, nullptr); error < 0)
            return FfmpegReason(error);
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            AVStream* stream = format_->streams[i];
            if (!stream_ && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                stream_ = stream;
            else
                stream->discard = AVDISCARD_ALL;
        }
        if (!stream_) return "keine Tonspur";
        const AVCodec* decoder = avcodec_find_decoder(stream_->codecpar->codec_id);
        if (!decoder)
            return std::string("kein Decoder für ") + avcodec_get_name(stream_->codecpar->codec_id);
        codec_ = avcodec_alloc_context3(decoder);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!codec_ || !packet_ || !frame_) throw std::bad_alloc();
        int error = avcodec_parameters_to_context(codec_, stream_->codecpar);
        codec_->pkt_timebase = stream_->time_base;
        if (error >= 0) error = avcodec_open2(codec_, decoder, nullptr);
        if (error < 0) return FfmpegReason(error);
        // The first frame says what the decoder makes (HE-AAC doubles the stated rate).
        if (!DecodeFrame()) return "keine Tonspur mit Klang";
        info_.codec = decoder->name;
        info_.matroska = std::string(format_->iformat->name) == "matroska,webm";
        info_.losslessBits = LosslessBits();
        if (info_.rate <= 0 || info_.channels <= 0) return "keine Tonspur mit Klang";
        firstPts_ = framePts_;
        if (!StatedLength()) CountFrames();
        return "";
    }

    const MediaStreamInfo& info() const override { return info_; }

    int64_t Read(int32_t* samples, int64_t frames) override {
        return Deliver(samples, frames, [&](double v) {
            if (integer_) return static_cast<int32_t>(v);
            return static_cast<int32_t>(std::clamp(std::lrint(v * 2147483648.0),
                                                   -2147483648L, 2147483647L));
        });
    }
    int64_t Read(float* samples, int64_t frames) override {
        return Deliver(samples, frames, [&](double v) {
            return static_cast<float>(integer_ ? v / 2147483648.0 : v);
        });
    }
    int64_t Read(double* samples, int64_t frames) override {
        return Deliver(samples, frames,
                       [&](double v) { return integer_ ? v / 2147483648.0 : v; });
    }

    bool Seek(int64_t frame) override {
        return frame >= 0 && frame <= info_.frames && Position(frame);
    }

private:
    static constexpr int64_t kUnknown = INT64_MIN;

    std::size_t Channels() const { return static_cast<std::size_t>(info_.channels); }
    int64_t PendingFrames() const {
        return info_.channels == 0 ? 0
                                   : static_cast<int64_t>((pending_.size() - pendingAt_) / Channels());
    }

    // Only the containers libsndfile has no reader for: a WAV, AIFF or Ogg file that libsndfile
    // refuses keeps its own reason, where FFmpeg would read around what is wrong with it.
    bool Taken() const {
        const std::string name = format_->iformat->name;
        return name == "mov,mp4,m4a,3gp,3g2,mj2" || name == "matroska,webm";
    }

    int LosslessBits() const {
        switch (codec_->codec_id) {
            case AV_CODEC_ID_ALAC:
            case AV_CODEC_ID_FLAC:
            case AV_CODEC_ID_PCM_S16LE:
            case AV_CODEC_ID_PCM_S16BE:
            case AV_CODEC_ID_PCM_S24LE:
            case AV_CODEC_ID_PCM_S24BE:
            case AV_CODEC_ID_PCM_S32LE:
            case AV_CODEC_ID_PCM_S32BE:
            case AV_CODEC_ID_PCM_U8:
            case AV_CODEC_ID_PCM_S8:
                break;
            default:
                return 0;
        }
        if (!integer_) return 0;
        const int raw = codec_->bits_per_raw_sample > 0 ? codec_->bits_per_raw_sample
                                                        : stream_->codecpar->bits_per_coded_sample;
        const int held = av_get_bytes_per_sample(sampleFormat_) * 8;
        const int bits = raw > 0 && raw <= held ? raw : held;
        return bits <= 16 ? 16 : bits <= 20 ? 20 : bits <= 24 ? 24 : 32;
    }

    // MP4 and MOV state the length of their edit, to the frame.
    bool StatedLength() {
        if (!std::strstr(format_->iformat->name, "mov") || stream_->duration == AV_NOPTS_VALUE ||
            stream_->duration <= 0)
            return false;
        info_.frames = av_rescale_q(stream_->duration, stream_->time_base, AVRational{1, info_.rate});
        return info_.frames > 0;
    }

    void CountFrames() {
        int64_t frames = PendingFrames();
        for (;;) {
            pending_.clear();
            pendingAt_ = 0;
            if (!DecodeFrame()) break;
            frames += PendingFrames();
        }
        info_.frames = frames;
        if (!Position(0)) throw std::runtime_error("Zurückspulen nicht möglich");
    }

    // Decodes from a little before `frame` on to it, dropping what comes before it; false where
    // the container cannot seek or the stream does not say where its frames lie.
    bool Position(int64_t frame) {
        const int64_t from = std::max<int64_t>(0, frame - kPrerollFrames);
        const int64_t origin = firstPts_ == AV_NOPTS_VALUE ? 0 : firstPts_;
        const int64_t stamp =
            av_rescale_q(from, AVRational{1, info_.rate}, stream_->time_base) + origin;
        if (av_seek_frame(format_, stream_->index, stamp, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(format_, stream_->index, INT64_MIN, stamp, stamp, 0) < 0)
            return false;
        avcodec_flush_buffers(codec_);
        pending_.clear();
        pendingAt_ = 0;
        ended_ = draining_ = false;
        pendingStart_ = from == 0 ? 0 : kUnknown;
        delivered_ = frame;
        for (;;) {
            if (!DecodeFrame()) {
                ended_ = true;
                pending_.clear();
                pendingAt_ = 0;
                return true;
            }
            if (pendingStart_ == kUnknown) return false;
            const int64_t end = pendingStart_ + PendingFrames();
            if (end > frame) {
                if (pendingStart_ < frame)
                    pendingAt_ += static_cast<std::size_t>(frame - pendingStart_) * Channels();
                pendingStart_ = frame;
                return true;
            }
            pending_.clear();
            pendingAt_ = 0;
        }
    }

    // The next frame into pending_, its first frame's place in the song in pendingStart_;
    // false at the end of the stream.
    bool DecodeFrame() {
        for (;;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == 0) {
                Take();
                av_frame_unref(frame_);
                if (PendingFrames() > 0) return true;
                continue;
            }
            if (got == AVERROR_EOF) return false;
            if (got != AVERROR(EAGAIN)) throw std::runtime_error(FfmpegReason(got));
            if (draining_) return false;
            const int read = av_read_frame(format_, packet_);
            if (read == AVERROR_EOF) {
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (read < 0) throw std::runtime_error(FfmpegReason(read));
            if (packet_->stream_index == stream_->index) {
                const int sent = avcodec_send_packet(codec_, packet_);
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet_);
                    throw std::runtime_error(FfmpegReason(sent));
                }
            }
            av_packet_unref(packet_);
        }
    }

    // The frame's samples, interleaved, as full-scale integers or as floats.
    void Take() {
        const auto format = static_cast<AVSampleFormat>(frame_->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = frame_->ch_layout.nb_channels;
        if (info_.channels == 0) {  // the first frame
            info_.rate = frame_->sample_rate;
            info_.channels = channels;
            sampleFormat_ = format;
        } else if (channels != info_.channels || frame_->sample_rate != info_.rate) {
            throw std::runtime_error("Kanalzahl oder Abtastrate ändern sich im Strom");
        }
        const auto packed = av_get_packed_sample_fmt(format);
        integer_ = packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL;
        framePts_ = frame_->pts;
        const bool nothingLeft = PendingFrames() == 0;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
        pendingAt_ = 0;
        if (nothingLeft && firstPts_ != AV_NOPTS_VALUE && framePts_ != AV_NOPTS_VALUE)
            pendingStart_ = av_rescale_q(framePts_ - firstPts_, stream_->time_base,
                                         AVRational{1, info_.rate});
        const std::size_t before = pending_.size();
        const int count = frame_->nb_samples;
        pending_.resize(before + static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
        double* into = pending_.data() + before;
        switch (packed) {
            case AV_SAMPLE_FMT_U8:
                Interleave<uint8_t>(into, planar, count, channels,
                                    [](uint8_t v) { return (int32_t{v} - 128) * double{1 << 24}; });
                break;
            case AV_SAMPLE_FMT_S16:
                Interleave<int16_t>(into, planar, count, channels,
                                    [](int16_t v) { return v * 65536.0; });
                break;
            case AV_SAMPLE_FMT_S32:
                Interleave<int32_t>(into, planar, count, channels,
                                    [](int32_t v) { return static_cast<double>(v); });
                break;
            case AV_SAMPLE_FMT_S64:
                Interleave<int64_t>(into, planar, count, channels,
                                    [](int64_t v) { return static_cast<double>(v >> 32); });
                break;
            case AV_SAMPLE_FMT_FLT:
                Interleave<float>(into, planar, count, channels,
                                  [](float v) { return static_cast<double>(v); });
                break;
            case AV_SAMPLE_FMT_DBL:
                Interleave<double>(into, planar, count, channels, [](double v) { return v; });
                break;
            default:
                throw std::runtime_error("unbekanntes Sample-Format");
        }
    }

    // The frame's samples of type T, planar or not, interleaved into `into` as doubles.
    template <typename T, typename Convert>
    void Interleave(double* into, bool planar, int count, int channels, Convert convert) const {
        if (!planar) {
            const auto* from = reinterpret_cast<const T*>(frame_->extended_data[0]);
            for (int i = 0; i < count * channels; ++i) into[i] = convert(from[i]);
            return;
        }
        for (int c = 0; c < channels; ++c) {
            const auto* from = reinterpret_cast<const T*>(frame_->extended_data[c]);
            for (int i = 0; i < count; ++i) into[i * channels + c] = convert(from[i]);
        }
    }

    // Hands out up to `frames` frames, never past the song's length, silence where the
    // stream ends early.
    template <typename T, typename Convert>
    int64_t Deliver(T* samples, int64_t frames, Convert convert) {
        const int64_t wanted = std::max<int64_t>(0, std::min(frames, info_.frames - delivered_));
        const std::size_t channels = Channels();
        int64_t done = 0;
        while (done < wanted) {
            if (PendingFrames() == 0) {
                pending_.clear();
                pendingAt_ = 0;
                if (ended_ || !DecodeFrame()) {
                    ended_ = true;
                    if (wanted - done > kShortfallAllowed)
                        throw std::runtime_error("die Datei ist abgeschnitten");
                    std::fill(samples + done * static_cast<int64_t>(channels),
                              samples + wanted * static_cast<int64_t>(channels), T{});
                    done = wanted;
                    break;
                }
            }
            const int64_t take = std::min(wanted - done, PendingFrames());
            const double* from = pending_.data() + pendingAt_;
            T* into = samples + done * static_cast<int64_t>(channels);
            for (std::size_t i = 0; i < static_cast<std::size_t>(take) * channels; ++i)
                into[i] = convert(from[i]);
            pendingAt_ += static_cast<std::size_t>(take) * channels;
            pendingStart_ += take;
            done += take;
        }
        delivered_ += done;
        return done;
    }

    FfmpegInput input_;
    AVFormatContext* format_ = nullptr;  // the input's
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    MediaStreamInfo info_;
    int64_t firstPts_ = AV_NOPTS_VALUE, framePts_ = AV_NOPTS_VALUE;
    AVSampleFormat sampleFormat_ = AV_SAMPLE_FMT_NONE;
    bool integer_ = true;
    bool ended_ = false, draining_ = false;
    std::vector<double> pending_;  // decoded, not yet handed out from pendingAt_ on
    std::size_t pendingAt_ = 0;
    int64_t pendingStart_ = 0;  // the song's frame at pendingAt_
    int64_t delivered_ = 0;
};

}  // namespace

std::unique_ptr<MediaDecoder> OpenFfmpegDecoder(int descriptor, std::string& why) {
    av_log_set_level(AV_LOG_QUIET);  // its reasons reach the user through ours
    auto decoder = std::make_unique<FfmpegDecoder>(descriptor);
    why.clear();
    if (!decoder->Open(why) || !why.empty()) return nullptr;
    return decoder;
}
