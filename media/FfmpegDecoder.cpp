#include "media/FfmpegDecoder.h"

#include "media/FfmpegInput.h"
#include "media/FfmpegIo.h"
#include "media/FrameAnchors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Decoders settle after a seek within a few of their blocks, Opus' within a third of a second:
// the seek lands half a second earlier, at least this many frames.
constexpr int64_t kPrerollFrames = 8192;
// A stream may end a block short of the length its container states (the encoder's last
// padding); more missing means the file was cut.
constexpr int64_t kShortfallAllowed = 4096;

// A decoder that fails this often without asking for a packet between will not recover.
constexpr int kFailuresInARow = 64;

constexpr const char* kCut = "die Datei ist abgeschnitten";
constexpr const char* kUnplaceable =
    "die Datei ist beschädigt: ihre Stücke lassen sich nicht einordnen";

bool IsFloatPcm(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F32BE:
        case AV_CODEC_ID_PCM_F64LE:
        case AV_CODEC_ID_PCM_F64BE:
            return true;
        default:
            return false;
    }
}

// As WAV's bits; none where the layout names no places.
std::vector<int> SpeakersOf(const AVChannelLayout& layout) {
    if (layout.order != AV_CHANNEL_ORDER_NATIVE && layout.order != AV_CHANNEL_ORDER_CUSTOM)
        return {};
    std::vector<int> speakers;
    for (int c = 0; c < layout.nb_channels; ++c) {
        const AVChannel place = av_channel_layout_channel_from_index(&layout, c);
        speakers.push_back(place >= 0 && place <= AV_CHAN_TOP_BACK_RIGHT ? place : -1);
    }
    return speakers;
}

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
        info_.matroska = std::string(format_->iformat->name) == "matroska,webm";
        // The first frame says what the decoder makes (HE-AAC doubles the stated rate).
        if (!DecodeFrame()) return "keine Tonspur mit Klang";
        info_.codec = decoder->name;
        info_.losslessBits = LosslessBits();
        if (!integer_ && IsFloatPcm(codec_->codec_id))
            info_.floatBits = av_get_bytes_per_sample(sampleFormat_) * 8;
        if (info_.rate <= 0 || info_.channels <= 0) return "keine Tonspur mit Klang";
        if (!StatedLength()) CountFrames();
        return "";
    }

    const MediaStreamInfo& info() const override { return info_; }

    // Integer sources already lie in the buffer at 32-bit full scale and are only cast. Floats are
    // scaled by 2^31: 0.5 gives 1073741824, while 1.0 gives 2147483648, one too many, and is
    // clamped to 2147483647.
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

    // The song's length itself is a valid target: the next read then returns 0 frames.
    bool Seek(int64_t frame) override {
        return frame >= 0 && frame <= info_.frames && Position(frame);
    }

    std::vector<int64_t> damagedFrames() const override {
        return {damaged_.begin(), damaged_.end()};
    }

private:
    static constexpr int64_t kUnknown = INT64_MIN;

    std::size_t Channels() const { return static_cast<std::size_t>(info_.channels); }
    int64_t PendingFrames() const {
        return info_.channels == 0 ? 0 : static_cast<int64_t>(pending_.size() / Channels());
    }
    int64_t PendingEnd() const { return pendingStart_ + PendingFrames(); }
    // A span of the stream's timestamps in the song's frames.
    int64_t Frames(int64_t stamps) const {
        return av_rescale_q(stamps, stream_->time_base, AVRational{1, info_.rate});
    }

    // Only the containers libsndfile has no reader for: a WAV, AIFF or Ogg file that libsndfile
    // refuses keeps its own reason, where FFmpeg would read around what is wrong with it.
    bool Taken() const {
        // The demuxer's whole name list is compared, so a libavformat that lists other names here
        // would have its files refused.
        const std::string name = format_->iformat->name;
        return name == "mov,mp4,m4a,3gp,3g2,mj2" || name == "matroska,webm";
    }

    // The bit depth of a lossless source, raised to 16, 20, 24 or 32; 0 for other codecs or float
    // output. A stated depth counts only if it fits the decoded format: 24 bits held in 32-bit
    // samples give 24, none stated gives 32, and 8-bit PCM gives 16.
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
        if (info_.matroska || stream_->duration == AV_NOPTS_VALUE || stream_->duration <= 0)
            return false;
        info_.frames = Frames(stream_->duration);
        return info_.frames > 0;
    }

    // Decodes the whole stream, noting where its frames lie, then goes back to its start.
    void CountFrames() {
        while (DecodeFrame()) {
        }
        info_.frames = nextStart_;
        counted_ = true;
        if (!Position(0)) throw std::runtime_error("Zurückspulen nicht möglich");
    }

    // Decodes from a little before `frame` on to it, dropping what comes before it; false where
    // the container cannot seek there.
    bool Position(int64_t frame) {
        const int64_t from =
            std::max<int64_t>(0, frame - std::max<int64_t>(kPrerollFrames, info_.rate / 2));
        int64_t stamp = 0;
        if (info_.matroska) {
            // Landing before the anchor that comes before `from`'s, so that the decoder has
            // settled by it; before the stream's first packet for the start.
            const std::optional<std::size_t> last = anchors_.LastBefore(from);
            stamp = last && *last > 0 ? anchors_[*last - 1].packetStamp : firstPacketStamp_;
        } else {
            stamp = av_rescale_q(from, AVRational{1, info_.rate}, stream_->time_base) + origin_;
        }
        if (av_seek_frame(format_, stream_->index, stamp, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(format_, stream_->index, INT64_MIN, stamp, stamp, 0) < 0)
            return false;
        avcodec_flush_buffers(codec_);
        pending_.clear();
        pendingStart_ = 0;
        ended_ = draining_ = endSeen_ = lost_ = false;
        nextStart_ = kUnknown;
        lastStamp_ = AV_NOPTS_VALUE;
        delivered_ = frame;
        while (PendingEnd() <= frame) {
            if (!DecodeFrame()) {
                ended_ = true;
                pending_.clear();
                return true;
            }
        }
        // Landing in a stretch lost to damage, which a read from the start would have said.
        if (pendingStart_ > frame) damaged_.insert(frame);
        return true;
    }

    // The next frame into pending_, placed on the song's timeline; false at the end of the
    // stream. A packet that cannot be decoded leaves a gap that the next frame's timestamp
    // measures.
    bool DecodeFrame() {
        for (;;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == 0) {
                const bool placed = Take();
                av_frame_unref(frame_);
                if (placed) return true;
                continue;
            }
            if (got == AVERROR_EOF) return false;
            if (got != AVERROR(EAGAIN)) {
                Undecodable(got);
                continue;
            }
            failuresInARow_ = 0;
            if (draining_) return false;
            const int read = av_read_frame(format_, packet_);
            if (read == AVERROR_EOF) {
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (read < 0) throw std::runtime_error(FfmpegReason(read));
            if (packet_->stream_index == stream_->index) {
                packetStamp_ = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
                if (firstPacketStamp_ == AV_NOPTS_VALUE) firstPacketStamp_ = packetStamp_;
                if (packetStamp_ != AV_NOPTS_VALUE && packet_->duration > 0)
                    packetsEnd_ = std::max(packetsEnd_, packetStamp_ + packet_->duration);
                if (const int sent = avcodec_send_packet(codec_, packet_);
                    sent < 0 && sent != AVERROR(EAGAIN))
                    Undecodable(sent);
            }
            av_packet_unref(packet_);
        }
    }

    // A packet lost to damage; a decoder that fails without taking more input is broken.
    void Undecodable(int error) {
        if (error == AVERROR(ENOMEM) || ++failuresInARow_ > kFailuresInARow)
            throw std::runtime_error(FfmpegReason(error));
        lost_ = true;
    }

    // The frame's samples, interleaved, as full-scale integers or as floats, in pending_ with
    // their place; false where the frame has none yet (before the first after a seek that the
    // stream places).
    bool Take() {
        const auto format = static_cast<AVSampleFormat>(frame_->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = frame_->ch_layout.nb_channels;
        const int count = frame_->nb_samples;
        if (info_.channels == 0) {  // the first frame
            info_.rate = frame_->sample_rate;
            info_.channels = channels;
            info_.speakers = SpeakersOf(frame_->ch_layout);
            sampleFormat_ = format;
            origin_ = frame_->pts;
            const double framesPerStamp = av_q2d(stream_->time_base) * info_.rate;
            exactStamps_ = framesPerStamp <= 1;
            tolerance_ = static_cast<int64_t>(std::ceil(framesPerStamp)) + 1;
            nextStart_ = 0;
        } else if (channels != info_.channels || frame_->sample_rate != info_.rate) {
            throw std::runtime_error("Kanalzahl oder Abtastrate ändern sich im Strom");
        }
        if (count <= 0) return false;
        const std::optional<int64_t> start = Placed(count);
        if (!start) return false;
        const auto packed = av_get_packed_sample_fmt(format);
        integer_ = packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL;
        pendingStart_ = *start;
        pending_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
        double* into = pending_.data();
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
        return true;
    }

    // Where the frame just decoded, `count` frames long, begins in the song: after the frames
    // before it, unless its timestamp says otherwise by more than the timestamps' precision:
    // exact ones always, coarse ones (Matroska's milliseconds, whose rounding drifts by up to
    // a block) past a packet that could not be decoded or by more than a frame. After a seek
    // the container's timestamps place it, in Matroska the anchors noted while counting.
    std::optional<int64_t> Placed(int64_t count) {
        const int64_t stamp = frame_->pts;
        const bool afterSeek = nextStart_ == kUnknown;
        int64_t start = nextStart_;
        if (afterSeek) {
            if (info_.matroska) {
                const std::optional<int64_t> end = anchors_.EndOf(packetStamp_);
                if (!end) return std::nullopt;
                start = *end - count;
            } else {
                if (stamp == AV_NOPTS_VALUE) return std::nullopt;
                start = Frames(stamp - origin_);
            }
        } else if (stamp != AV_NOPTS_VALUE && lastStamp_ != AV_NOPTS_VALUE) {
            const int64_t told = lastStart_ + Frames(stamp - lastStamp_);
            const int64_t off = std::abs(told - start);
            if (off > tolerance_ && (exactStamps_ || lost_ || off > lastCount_)) start = told;
            if (start <= lastStart_) throw std::runtime_error(kUnplaceable);
        } else if (lost_ && nextStart_ == 0 && stamp != AV_NOPTS_VALUE && !info_.matroska &&
                   stream_->start_time != AV_NOPTS_VALUE) {
            origin_ = stream_->start_time;  // the stream's first packets lost
            start = Frames(stamp - origin_);
        } else if (lost_ && nextStart_ > 0) {
            throw std::runtime_error(kUnplaceable);  // nothing says how much was lost
        }
        if (!afterSeek && (lost_ || start > nextStart_)) damaged_.insert(nextStart_);
        lost_ = false;
        if (stamp != AV_NOPTS_VALUE) {
            lastStamp_ = stamp;
            lastStart_ = start;
            lastCount_ = count;
        }
        nextStart_ = start + count;
        if (info_.matroska && !counted_ && packetStamp_ != AV_NOPTS_VALUE)
            anchors_.Note(packetStamp_, start, nextStart_);
        return start;
    }

    // The frame's samples of type T, planar or not, interleaved into `into` as doubles.
    template <typename T, typename Convert>
    void Interleave(double* into, bool planar, int count, int channels, Convert convert) const {
        if (!planar) {
            const auto* from = reinterpret_cast<const T*>(frame_->extended_data[0]);
            for (int i = 0; i < count * channels; ++i) into[i] = convert(from[i]);
            return;
        }
        // Planar frames have one array per channel: sample 3 of channel 1 in stereo goes to
        // into[7]. extended_data is used because data has room for just eight channels.
        for (int c = 0; c < channels; ++c) {
            const auto* from = reinterpret_cast<const T*>(frame_->extended_data[c]);
            for (int i = 0; i < count; ++i) into[i * channels + c] = convert(from[i]);
        }
    }

    // At the stream's end at `at`, short of the song's length: silence for the encoder's last
    // padding, or for the last packets where they were all there but could not be decoded; a
    // raise where the file ends before them.
    void EndsShort(int64_t at) {
        if (info_.frames - at <= kShortfallAllowed) return;
        if (packetsEnd_ == AV_NOPTS_VALUE ||
            Frames(packetsEnd_ - origin_) < info_.frames - kShortfallAllowed)
            throw std::runtime_error(kCut);
        damaged_.insert(at);
    }

    // Hands out up to `frames` frames, never past the song's length: silence where the stream
    // leaves a gap or ends early.
    template <typename T, typename Convert>
    int64_t Deliver(T* samples, int64_t frames, Convert convert) {
        const int64_t wanted = std::max<int64_t>(0, std::min(frames, info_.frames - delivered_));
        const auto channels = static_cast<int64_t>(Channels());
        int64_t done = 0;
        while (done < wanted) {
            const int64_t at = delivered_ + done;
            if (at >= PendingEnd() && !ended_) {
                if (DecodeFrame()) continue;
                ended_ = true;
            }
            T* into = samples + done * channels;
            int64_t take = 0;
            if (at >= PendingEnd()) {
                if (!endSeen_) EndsShort(at);
                endSeen_ = true;
                take = wanted - done;
                std::fill(into, into + take * channels, T{});
            } else if (at < pendingStart_) {
                take = std::min(wanted - done, pendingStart_ - at);
                std::fill(into, into + take * channels, T{});
            } else {
                take = std::min(wanted - done, PendingEnd() - at);
                const double* from = pending_.data() + (at - pendingStart_) * channels;
                for (int64_t i = 0; i < take * channels; ++i) into[i] = convert(from[i]);
            }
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
    AVSampleFormat sampleFormat_ = AV_SAMPLE_FMT_NONE;
    bool integer_ = true;
    bool ended_ = false, draining_ = false;
    bool endSeen_ = false;  // what the stream lacks at its end, judged
    std::vector<double> pending_;  // the last frame decoded, from the song's frame pendingStart_
    int64_t pendingStart_ = 0;
    int64_t delivered_ = 0;
    // Placing frames: the stamp of the song's start (MP4), the precision of the stamps, where
    // the next frame follows on, the last stamped frame, whether a packet since was lost.
    int64_t origin_ = 0;
    bool exactStamps_ = true;
    int64_t tolerance_ = 1;
    int64_t nextStart_ = 0;
    int64_t lastStamp_ = AV_NOPTS_VALUE, lastStart_ = 0, lastCount_ = 0;
    bool lost_ = false;
    int failuresInARow_ = 0;  // of the decoder, with no packet asked for between
    int64_t packetStamp_ = AV_NOPTS_VALUE;  // of the packet last sent, whose frame comes next
    int64_t firstPacketStamp_ = AV_NOPTS_VALUE;
    int64_t packetsEnd_ = AV_NOPTS_VALUE;  // the latest stamp the packets read reach
    FrameAnchors anchors_;
    bool counted_ = false;
    std::set<int64_t> damaged_;
};

}  // namespace

std::unique_ptr<MediaDecoder> OpenFfmpegDecoder(int descriptor, std::string& why) {
    // This level holds for the whole process, not just for this decoder.
    av_log_set_level(AV_LOG_QUIET);  // its reasons reach the user through ours
    auto decoder = std::make_unique<FfmpegDecoder>(descriptor);
    why.clear();
    // Both failures give null and differ in `why`: empty for a container not taken here, filled
    // for a known one that cannot be read. Clearing it first keeps a caller's old text from
    // passing for a reason.
    if (!decoder->Open(why) || !why.empty()) return nullptr;
    return decoder;
}
