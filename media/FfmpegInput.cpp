/*
 * Feeds libavformat from a descriptor by callbacks that keep their own offset, starting at 0
 * wherever the descriptor itself stands. Open joins the I/O context to the demuxer, and the
 * destructor takes both down, demuxer first.
 */
#include "media/FfmpegInput.h"

#include <unistd.h>

#include <cerrno>
#include <new>

FfmpegInput::~FfmpegInput() {
    avformat_close_input(&format_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
}

int FfmpegInput::Open() {
    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    io_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &ReadPacket, nullptr, &SeekTo);
    format_ = avformat_alloc_context();
    if (!io_ || !format_) throw std::bad_alloc();
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure this frees the context and sets format_ to null, so the destructor has nothing
    // left to close there.
    return avformat_open_input(&format_, nullptr, nullptr, nullptr);
}

int FfmpegInput::ReadPacket(void* self, uint8_t* into, int bytes) {
    DescriptorPlace& place = static_cast<FfmpegInput*>(self)->place_;
    ssize_t got;
    do {
        got = pread(place.descriptor, into, static_cast<size_t>(bytes), place.offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return AVERROR(errno);
    // libavformat expects the end as AVERROR_EOF, not as 0 bytes.
    if (got == 0) return AVERROR_EOF;
    place.offset += got;
    return static_cast<int>(got);
}

int64_t FfmpegInput::SeekTo(void* self, int64_t offset, int whence) {
    return static_cast<FfmpegInput*>(self)->place_.Seek(offset, whence);
}
