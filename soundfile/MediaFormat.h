// The SF_INFO format that a song read through the FFmpeg module stands under: a container code of
// its own beyond libsndfile's (MP4 or Matroska, whose tags differ), and a subtype saying how its
// samples come: ALAC's codes for the integers of any lossless codec (ALAC, FLAC, PCM in a video),
// libsndfile's float and double codes for PCM of floats, one of its own for lossy codecs. An M4A
// target is written under the MP4 code.
#pragma once

#include <sndfile.h>

#include "media/MediaDecoder.h"

inline constexpr int kMediaContainer = 0x7F0000;  // MP4
inline constexpr int kMatroskaContainer = 0x7E0000;
inline constexpr int kMediaLossy = 0x00F0;

inline int MediaFormatOf(const MediaStreamInfo& info) {
    const int container = info.matroska ? kMatroskaContainer : kMediaContainer;
    if (info.floatBits > 0)
        return container | (info.floatBits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
    switch (info.losslessBits) {
        case 16:
            return container | SF_FORMAT_ALAC_16;
        case 20:
            return container | SF_FORMAT_ALAC_20;
        case 24:
            return container | SF_FORMAT_ALAC_24;
        case 32:
            return container | SF_FORMAT_ALAC_32;
        default:
            return container | kMediaLossy;
    }
}
