// What FFmpeg's custom I/O needs of a descriptor that stays its owner's, shared by the decoder
// and the encoder: the place they read or write at, moved as libavformat's seek asks (its size
// too), and FFmpeg's words for an error code.
#pragma once

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string FfmpegReason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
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
