/*
 * Compares two media files by opening both with libavformat and reading them in step. Stream
 * counts and parameters come first, then packet against packet until both end together; the first
 * difference stops the work and is put into words.
 */
#include "media/FfmpegPackets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <memory>

#include "media/FfmpegInput.h"
#include "media/FfmpegIo.h"

namespace {

// Empty blocks are equal without memcmp, which must not be given null pointers even for 0 bytes.
bool SameBytes(const uint8_t* a, std::size_t aSize, const uint8_t* b, std::size_t bSize) {
    return aSize == bSize && (aSize == 0 || std::memcmp(a, b, aSize) == 0);
}

// Takes what opening the container gave, as no packets are probed. Ratios are compared by value,
// so 1/2 equals 2/4. Start and duration are plain tick counts, which mean the same only because
// the time bases must agree too.
bool SameParameters(const AVStream& a, const AVStream& b) {
    const AVCodecParameters &p = *a.codecpar, &q = *b.codecpar;
    return p.codec_type == q.codec_type && p.codec_id == q.codec_id && p.codec_tag == q.codec_tag &&
           p.format == q.format &&
           SameBytes(p.extradata, static_cast<std::size_t>(p.extradata_size), q.extradata,
                     static_cast<std::size_t>(q.extradata_size)) &&
           p.sample_rate == q.sample_rate &&
           av_channel_layout_compare(&p.ch_layout, &q.ch_layout) == 0 && p.width == q.width &&
           p.height == q.height && av_cmp_q(p.sample_aspect_ratio, q.sample_aspect_ratio) == 0 &&
           av_cmp_q(a.time_base, b.time_base) == 0 && a.start_time == b.start_time &&
           a.duration == b.duration;
}

bool SamePacket(const AVPacket& a, const AVPacket& b) {
    if (a.stream_index != b.stream_index || a.pts != b.pts || a.dts != b.dts ||
        a.duration != b.duration || a.flags != b.flags ||
        !SameBytes(a.data, static_cast<std::size_t>(a.size), b.data,
                   static_cast<std::size_t>(b.size)) ||
        a.side_data_elems != b.side_data_elems)
        return false;
    // The counts were found equal above, so the index fits both. Side data is compared in order:
    // the same pieces in another order count as a difference.
    for (int i = 0; i < a.side_data_elems; ++i) {
        const AVPacketSideData &s = a.side_data[i], &t = b.side_data[i];
        if (s.type != t.type || !SameBytes(s.data, s.size, t.data, t.size)) return false;
    }
    return true;
}

struct PacketFree {
    // av_packet_free sets the pointer it is given to null; here that is only the local copy.
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace

bool SameFfmpegPackets(int one, int other, std::string& why) {
    av_log_set_level(AV_LOG_QUIET);  // what differs is told through `why`
    FfmpegInput a(one), b(other);
    const int openedA = a.Open(), openedB = b.Open();
    if (openedA < 0 || openedB < 0) {
        // Where both fail to open, the first file's reason is told.
        why = FfmpegReason(openedA < 0 ? openedA : openedB);
        return false;
    }
    const AVFormatContext &first = *a.format(), &second = *b.format();
    if (first.nb_streams != second.nb_streams) {
        why = "andere Zahl von Spuren";
        return false;
    }
    for (unsigned i = 0; i < first.nb_streams; ++i)
        if (!SameParameters(*first.streams[i], *second.streams[i])) {
            why = "Spur " + std::to_string(i + 1) + " anders eingerichtet";
            return false;
        }
    const Packet p(av_packet_alloc()), q(av_packet_alloc());
    if (!p || !q) throw std::bad_alloc();
    for (int64_t count = 0;; ++count) {
        const int readA = av_read_frame(a.format(), p.get());
        const int readB = av_read_frame(b.format(), q.get());
        // Only both ending at the same step counts as equal; `why` is then left as it was. If one
        // file has 10 packets and the other 11, the eleventh step gives "Paket 11" with the reason
        // for an early end.
        if (readA == AVERROR_EOF && readB == AVERROR_EOF) return true;
        const bool same = readA >= 0 && readB >= 0 && SamePacket(*p, *q);
        // av_read_frame does not release what a packet held before, so both are emptied on each
        // round, also before leaving.
        av_packet_unref(p.get());
        av_packet_unref(q.get());
        if (same) continue;
        why = "Paket " + std::to_string(count + 1);
        // A packet that cannot be read is not known to be the same, even where both fail alike.
        why += readA < 0 || readB < 0 ? ": " + FfmpegReason(readA < 0 ? readA : readB) : " anders";
        return false;
    }
}
