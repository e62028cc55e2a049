// Songs that libsndfile refuses, opened through the FFmpeg module (media/MediaModule.h), which is
// loaded the first time such a file is met and never for a file libsndfile reads. The module is
// found where TEMPOLOT_MEDIA_MODULE names it, else beside the module this code lives in (the
// window program's audio module), else from the program's own folder as installed.
#pragma once

#include <memory>
#include <string>

#include "media/MediaDecoder.h"

// None where the module is missing or FFmpeg does not know the container (`why` then stays as it
// was), or where it knows the container but cannot read its sound (`why` says so).
std::unique_ptr<MediaDecoder> OpenMediaSource(int descriptor, std::string& why);
