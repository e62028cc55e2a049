// The metadata blocks of a FLAC file that carry tags, gathered into a small FLAC image
// (TagImage.h): the stream information, the first Vorbis comment and the first pictures, found
// by a walk over the block headers read in blocks; padding, applications, seek tables and cue
// sheets are left out. Reading the tags from the image is the caller's.
#pragma once

#include <optional>

#include "tags/TagImage.h"

// The image of the FLAC file open at `descriptor`, or nothing where it holds at most
// `mostBlocks` metadata blocks, few enough for TagLib to read the file itself (and where it does
// not begin as a FLAC stream: TagLib finds what may come before).
std::optional<TagImage> FlacBlockImage(int descriptor, unsigned mostBlocks);
