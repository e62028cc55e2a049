// A small image of a file's tag-bearing parts, in the file's own format, for TagLib to read in
// place of a file with too many parts: TagLib keeps an object for every chunk or metadata
// block, so a file of millions took gigabytes and minutes. Made by TagChunkImage (WAV, AIFF) and
// FlacBlockImage.
#pragma once

#include <taglib/tbytevector.h>

struct TagImage {
    TagLib::ByteVector image;
    bool cut = false;  // a part could not be read: the image holds the others

    // The `count` bytes at `at` of the file open at `descriptor`, then `padding` zero bytes.
    void Append(int descriptor, long at, long count, long padding = 0);
};
