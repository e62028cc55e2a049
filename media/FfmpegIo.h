// What FFmpeg's custom I/O needs of a descriptor that stays its owner's, shared by the decoder
// and the encoder: the place they read or write at, moved as libavformat's seek asks (its size
// too), and FFmpeg's words for an error code.
#pragma once

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

// In German for the user's messages; FFmpeg's own English words follow where no German one is
// known.
inline std::string FfmpegReason(int error) {
    switch (error) {
        case AVERROR_INVALIDDATA:
            return "ungültige Daten";
        case AVERROR_EOF:
            return "die Datei endet zu früh";
        case AVERROR_DECODER_NOT_FOUND:
            return "kein Decoder für diesen Codec";
        case AVERROR_ENCODER_NOT_FOUND:
            return "kein Encoder für diesen Codec";
        case AVERROR_DEMUXER_NOT_FOUND:
        case AVERROR_MUXER_NOT_FOUND:
            return "Containerformat unbekannt";
        case AVERROR_STREAM_NOT_FOUND:
            return "keine Tonspur";
        case AVERROR_PATCHWELCOME:
            return "von FFmpeg nicht unterstützt";
        case AVERROR(ENOMEM):
            return "zu wenig Arbeitsspeicher";
        case AVERROR(EIO):
            return "Ein-/Ausgabefehler";
        case AVERROR(ENOSPC):
            return "kein Platz mehr auf dem Datenträger";
        case AVERROR(EINVAL):
            return "ungültiger Wert";
        default:
            break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return std::string("von FFmpeg abgelehnt: ") + text;
}

struct DescriptorPlace {
    int descriptor;
    int64_t offset = 0;

    // As avio's seek callback answers: the new offset, the size for AVSEEK_SIZE, -1 on failure.
    int64_t Seek(int64_t to, int whence) {
        struct stat status {};
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return fstat(descriptor, &status) == 0 ? status.st_size : -1;
            case SEEK_SET:
                break;
            case SEEK_CUR:
                to += offset;
                break;
            case SEEK_END:
                if (fstat(descriptor, &status) != 0) return -1;
                to += status.st_size;
                break;
            default:
                return -1;
        }
        if (to < 0) return -1;
        offset = to;
        return to;
    }
};
