/*
 * Exports the module's two entry points with C linkage, so that their symbol names match the
 * strings in MediaModule.h, and forwards each to its FFmpeg counterpart.
 */
#include "media/MediaModule.h"

#include "media/FfmpegDecoder.h"
#include "media/FfmpegEncoder.h"

extern "C" __attribute__((visibility("default"))) std::unique_ptr<MediaDecoder> TempolotOpenMedia(
    int descriptor, std::string& why) {
    return OpenFfmpegDecoder(descriptor, why);
}

extern "C" __attribute__((visibility("default"))) std::unique_ptr<MediaEncoder> TempolotWriteMedia(
    int descriptor, const MediaTargetFormat& format, std::string& why) {
    return OpenFfmpegEncoder(descriptor, format, why);
}
