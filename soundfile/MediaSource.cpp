/*
 * Asks for the module's entry function by name and hands the open over to it, so a program without
 * FFmpeg's module still runs and gets a null result here.
 */
#include "soundfile/MediaSource.h"

#include "media/MediaModule.h"
#include "soundfile/MediaModuleLoader.h"

std::unique_ptr<MediaDecoder> OpenMediaSource(int descriptor, std::string& why) {
    const auto entry = reinterpret_cast<MediaEntry>(MediaModuleSymbol(kMediaEntry));
    if (!entry) return nullptr;
    std::string reason;
    auto decoder = entry(descriptor, reason);
    // An empty reason leaves the caller's text, such as libsndfile's own refusal, in place.
    if (!decoder && !reason.empty()) why = reason;
    return decoder;
}

std::unique_ptr<MediaEncoder> OpenMediaTarget(int descriptor, const MediaTargetFormat& format,
                                              std::string& why) {
    const auto entry = reinterpret_cast<MediaTargetEntry>(MediaModuleSymbol(kMediaTargetEntry));
    if (!entry) {
        why = "FFmpeg-Modul nicht gefunden";
        return nullptr;
    }
    return entry(descriptor, format, why);
}
