// The SF_INFO format that a song read through the FFmpeg module stands under: a container code of
// its own beyond libsndfile's, and a subtype saying how its samples come: ALAC's codes for the
// integers of any lossless codec (ALAC, FLAC, PCM in a video), one of its own for lossy codecs.
#pragma once

#include <sndfile.h>

#include "media/MediaDecoder.h"

inline constexpr int kMediaContainer = 0x7F0000;
inline constexpr int kMediaLossy = 0x00F0;

inline int MediaFormatOf(const MediaStreamInfo& info) {
    switch (info.losslessBits) {
        case 16:
            return kMediaContainer | SF_FORMAT_ALAC_16;
        case 20:
            return kMediaContainer | SF_FORMAT_ALAC_20;
        case 24:
            return kMediaContainer | SF_FORMAT_ALAC_24;
        case 32:
            return kMediaContainer | SF_FORMAT_ALAC_32;
        default:
            return kMediaContainer | kMediaLossy;
    }
}
