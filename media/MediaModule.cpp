#include "media/MediaModule.h"

#include "media/FfmpegDecoder.h"

extern "C" __attribute__((visibility("default"))) std::unique_ptr<MediaDecoder> TempolotOpenMedia(
    int descriptor, std::string& why) {
    return OpenFfmpegDecoder(descriptor, why);
}
