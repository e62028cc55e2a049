// Where an MP4 points at its own bytes by their place in the file: the `moov`'s chunk offsets
// (`stco`, `co64`) into the media data, and in a fragmented file each `moof`'s `tfhd` base data
// offset (where its flags say it has one), each `tfra` entry's `moof` offset in the `mfra`, and
// each `sidx`'s first offset (counted from its own end). A tag grown in the `moov` moves what
// comes after it; TagLib 1.13 moves the chunk offsets but of the fragments only the first `moof`'s,
// and every later fragment would then be read from the wrong bytes. So they are read before a tag
// is written and set afterwards to where the bytes they pointed at went, box for box at the top
// level. The offsets within a fragment (`trun`, a `saio` there) count from its base and move with
// it; a `saio` in the `moov` belongs to an encrypted file, whose sound is not read here. Reads and
// writes through the descriptor only; whether a file is tagged is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tags/Mp4Boxes.h"

class DescriptorStream;

struct Mp4Offset {
    int64_t field = 0;  // where the file holds it
    int width = 0;      // 4 or 8 bytes
    int64_t from = 0;   // the place it counts from: 0, or its `sidx`'s end
    uint64_t value = 0;
};

struct Mp4Offsets {
    std::vector<Mp4Box> top;  // the boxes at the top level
    std::vector<Mp4Offset> offsets;
};

// None where the file's boxes cannot be walked, or one is too short for what it says it holds.
std::optional<Mp4Offsets> ReadMp4Offsets(int descriptor);

// The values `now`'s offsets must hold to point at the bytes that `before`'s point at, `now`
// being the same file with boxes at the top level grown or shrunk but none added, removed or
// reordered. None where the two do not pair off so, or an offset of `before` points into a box
// whose size changed (but at its start) or past the file's end.
std::optional<std::vector<uint64_t>> MovedMp4Offsets(const Mp4Offsets& before,
                                                     const Mp4Offsets& now);

// Sets the offsets of the file in `stream`, as they are after a tag was written, to point where
// they pointed in `before`; false where they cannot (see MovedMp4Offsets), a value does not fit
// its field or a write fails.
bool MendMp4Offsets(DescriptorStream& stream, const Mp4Offsets& before);
