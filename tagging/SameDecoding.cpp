/*
 * Compares the original with its tagged copy in up to two stages, each throwing Refused on
 * failure, so a plain return means the copy passed.
 */
#include "tagging/SameDecoding.h"

#include <string>

#include "media/MediaModule.h"
#include "platform/Refused.h"
#include "soundfile/MediaModuleLoader.h"
#include "tagging/TaggingMessages.h"
#include "tags/AudioBytes.h"

using namespace tagging_messages;

void CheckSameDecoding(int old, int copy, TagContainer container) {
    if (!SameAudioBytes(old, copy, container)) throw Refused(kAudioChanged);
    if (container != TagContainer::kMp4) return;
    const auto same = reinterpret_cast<MediaPacketsEntry>(MediaModuleSymbol(kMediaPacketsEntry));
    // Equal audio bytes alone do not pass an MP4: without the packet comparison it is refused.
    if (!same) throw Refused(kUncheckable);
    std::string why;
    if (!same(old, copy, why)) throw Refused(kPlaybackChanged, why);
}
