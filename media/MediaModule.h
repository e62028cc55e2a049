// The entry of the module that holds the FFmpeg decoder: the one symbol it exports opens a song
// on a descriptor that stays the caller's, or says in `why` (FFmpeg's words) why not.
#pragma once

#include <memory>
#include <string>

#include "media/MediaDecoder.h"

inline constexpr const char* kMediaModuleName = "tempolot-media.so";
inline constexpr const char* kMediaEntry = "TempolotOpenMedia";
using MediaEntry = std::unique_ptr<MediaDecoder> (*)(int descriptor, std::string& why);
