// The chunks of a WAV (RIFF) or AIFF (IFF) file that carry tags, gathered into a small image of
// the same kind (TagImage.h): the first chunk of each tag kind (ID3, the INFO and label lists,
// cue points, loops), found by a walk over the chunk headers read in blocks. Reading the tags
// from the image is the caller's.
#pragma once

#include <optional>

#include "tags/TagImage.h"

// The image of the file open at `descriptor`, or nothing where it holds at most `mostChunks`
// chunks, few enough for TagLib to read the file itself. `bigEndian` for AIFF.
std::optional<TagImage> TagChunkImage(int descriptor, bool bigEndian, unsigned mostChunks);
