/*
 * Forwards the module's entries to the FFmpeg functions. With extern "C" and default visibility
 * each is exported under its plain name, which has to match the name and pointer type in
 * MediaModule.h, as a lookup by name checks no types.
 */
#include "media/MediaModule.h"

#include "media/FfmpegDecoder.h"
#include "media/FfmpegEncoder.h"
#include "media/FfmpegPackets.h"

extern "C" __attribute__((visibility("default"))) std::unique_ptr<MediaDecoder> TempolotOpenMedia(
    int descriptor, std::string& why) {
    return OpenFfmpegDecoder(descriptor, why);
}

extern "C" __attribute__((visibility("default"))) std::unique_ptr<MediaEncoder> TempolotWriteMedia(
    int descriptor, const MediaTargetFormat& format, std::string& why) {
    return OpenFfmpegEncoder(descriptor, format, why);
}

extern "C" __attribute__((visibility("default"))) bool TempolotSamePackets(int one, int other,
                                                                           std::string& why) {
    return SameFfmpegPackets(one, other, why);
}
