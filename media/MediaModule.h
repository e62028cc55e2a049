// The entries of the module that holds FFmpeg's decoders and encoders: one opens a song on a
// descriptor that stays the caller's, or says in `why` (FFmpeg's words) why not; the other
// starts an M4A on a descriptor, or says why it cannot.
#pragma once

#include <memory>
#include <string>

#include "media/MediaDecoder.h"
#include "media/MediaEncoder.h"

inline constexpr const char* kMediaModuleName = "tempolot-media.so";
inline constexpr const char* kMediaEntry = "TempolotOpenMedia";
using MediaEntry = std::unique_ptr<MediaDecoder> (*)(int descriptor, std::string& why);

inline constexpr const char* kMediaTargetEntry = "TempolotWriteMedia";
using MediaTargetEntry = std::unique_ptr<MediaEncoder> (*)(int descriptor,
                                                           const MediaTargetFormat& format,
                                                           std::string& why);
