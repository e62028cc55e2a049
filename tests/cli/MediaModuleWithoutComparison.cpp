// FFmpeg's module as an older install may have left it: it opens songs, but has no comparison of
// two files' packets.
#include "media/FfmpegDecoder.h"

extern "C" __attribute__((visibility("default"))) std::unique_ptr<MediaDecoder> TempolotOpenMedia(
    int descriptor, std::string& why) {
    return OpenFfmpegDecoder(descriptor, why);
}
