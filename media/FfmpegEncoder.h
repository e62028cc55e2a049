// MediaEncoder by libavcodec's ALAC and AAC encoders and libavformat's M4A muxer, writing
// through a descriptor that stays the caller's (at its own offset; the muxer goes back to fill
// in sizes). AAC is written at 128 kbit/s a channel.
#pragma once

#include <memory>
#include <string>

#include "media/MediaEncoder.h"

// None, with FFmpeg's reason in `why`, where the encoder cannot take the format.
std::unique_ptr<MediaEncoder> OpenFfmpegEncoder(int descriptor, const MediaTargetFormat& format,
                                                std::string& why);
