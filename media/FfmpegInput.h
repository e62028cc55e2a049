// A container opened by libavformat on a descriptor that stays its owner's, read at its own
// place (positioned reads), so that others may read the same file meanwhile; closed with this.
// What is read from it is the caller's.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/FfmpegIo.h"

class FfmpegInput {
public:
    explicit FfmpegInput(int descriptor) : place_{descriptor} {}
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    // Reads the container's header: 0, or FFmpeg's error code. Raises std::bad_alloc.
    int Open();
    // Once open.
    AVFormatContext* format() const { return format_; }

private:
    static int ReadPacket(void* self, uint8_t* into, int bytes);
    static int64_t SeekTo(void* self, int64_t offset, int whence);

    DescriptorPlace place_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};
