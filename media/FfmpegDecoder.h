// MediaDecoder by libavformat and libavcodec, reading through a descriptor that stays the
// caller's (at its own offset, so that others may read the same file). The song's length comes
// from the container where it states it to the frame (MP4 and MOV, after their edit lists);
// elsewhere (Matroska, WebM) the stream is decoded once at opening to count its frames.
#pragma once

#include <memory>
#include <string>

#include "media/MediaDecoder.h"

// None where the container is not MP4 (M4A, MOV) or Matroska (WebM); then `why` stays empty. A container it knows
// that holds no readable audio stream gives none with `why` saying so.
std::unique_ptr<MediaDecoder> OpenFfmpegDecoder(int descriptor, std::string& why);
