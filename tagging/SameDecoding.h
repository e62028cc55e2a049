// Whether a tagged copy plays as the file it was made from, checked before it replaces it: the
// bytes that SameAudioBytes compares and, for MP4, whose tag moves what its offsets point at, also
// every stream's packets as FFmpeg's module reads them (FfmpegPackets.h), a video's pictures as
// well as its sound. It stands above the tags and the module's loader because it joins the two;
// the module is opened here only for MP4, which FFmpeg has already read to decode it.
#pragma once

#include "tags/TagContainer.h"

// Raises Refused naming what would change, or that the copy cannot be checked (an MP4 where
// FFmpeg's module is missing or older than the comparison).
void CheckSameDecoding(int old, int copy, TagContainer container);
