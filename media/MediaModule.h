// The entries of the module that holds FFmpeg's decoders and encoders: one opens a song on a
// descriptor that stays the caller's, or says in `why` (FFmpeg's words) why not; one starts an
// M4A on a descriptor, or says why it cannot; one compares two files' streams and packets as a
// player reads them (FfmpegPackets.h), `why` saying where they differ.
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

inline constexpr const char* kMediaPacketsEntry = "TempolotSamePackets";
using MediaPacketsEntry = bool (*)(int one, int other, std::string& why);
