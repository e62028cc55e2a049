// Songs that libsndfile refuses, opened through FFmpeg's module (MediaModuleLoader.h), and M4A
// targets started through it.
#pragma once

#include <memory>
#include <string>

#include "media/MediaDecoder.h"
#include "media/MediaEncoder.h"

// None where the module is missing or FFmpeg does not know the container (`why` then stays as it
// was), or where it knows the container but cannot read its sound (`why` says so).
std::unique_ptr<MediaDecoder> OpenMediaSource(int descriptor, std::string& why);

// None where the module is missing (`why` says so) or its encoder does not take the format
// (`why` says why).
std::unique_ptr<MediaEncoder> OpenMediaTarget(int descriptor, const MediaTargetFormat& format,
                                              std::string& why);
