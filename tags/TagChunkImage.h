// The chunks of a WAV (RIFF) or AIFF (IFF) file that carry tags, gathered into a small image of
// the same kind. TagLib keeps an entry of some 200 bytes for every chunk of such a file, so one of
// millions of empty chunks took gigabytes and minutes; the image holds only the first chunk of
// each tag kind (ID3, the INFO and label lists, cue points, loops), found by a walk over the
// chunk headers read in blocks. Reading the tags from the image is the caller's.
#pragma once

#include <taglib/tbytevector.h>

#include <optional>

struct TagChunks {
    TagLib::ByteVector image;
    bool cut = false;  // a chunk could not be read: the image holds the others
};

// The image of the file open at `descriptor`, or nothing where it holds at most `mostChunks`
// chunks, few enough for TagLib to read the file itself. `bigEndian` for AIFF.
std::optional<TagChunks> TagChunkImage(int descriptor, bool bigEndian, unsigned mostChunks);
