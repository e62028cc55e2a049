#include "tags/WaveMarkers.h"

#include "tags/Timeline.h"

namespace {

constexpr bool kLittleEndian = false;  // TagLib asks whether the most significant byte is first

unsigned int Field(const TagLib::ByteVector& data, unsigned int at) {
    return data.toUInt(at, kLittleEndian);
}

void Move(TagLib::ByteVector& data, unsigned int at, double speed) {
    const TagLib::ByteVector moved =
        TagLib::ByteVector::fromUInt(MovedPosition(Field(data, at), speed), kLittleEndian);
    for (unsigned int i = 0; i < 4; ++i) data[at + i] = moved[i];
}

// A count at `countAt` of `entrySize`-byte entries from `firstAt`, each with 32-bit positions at
// the given offsets.
template <unsigned int kMoved>
std::optional<TagLib::ByteVector> MovedEntries(TagLib::ByteVector data, unsigned int countAt,
                                               unsigned int firstAt, unsigned int entrySize,
                                               const unsigned int (&moved)[kMoved], double speed) {
    if (data.size() < firstAt) return std::nullopt;
    const unsigned int count = Field(data, countAt);
    if (count > (data.size() - firstAt) / entrySize) return std::nullopt;
    for (unsigned int e = 0; e < count; ++e)
        for (const unsigned int offset : moved) Move(data, firstAt + e * entrySize + offset, speed);
    return data;
}

}  // namespace

// Count, then per point: name, position, chunk, chunk start, block start, sample offset.
std::optional<TagLib::ByteVector> MovedCuePoints(const TagLib::ByteVector& cue, double speed) {
    const unsigned int moved[] = {4, 20};
    return MovedEntries(cue, 0, 4, 24, moved, speed);
}

// Nine header fields, the loop count the eighth; per loop: name, type, start, end, fraction,
// play count.
std::optional<TagLib::ByteVector> MovedSampleLoops(const TagLib::ByteVector& smpl, double speed) {
    const unsigned int moved[] = {8, 12};
    return MovedEntries(smpl, 28, 36, 24, moved, speed);
}

// "adtl", then entries of name, size and data padded to an even length; a "ltxt" holds its
// cue point's name and then the length of its region in frames.
std::optional<TagLib::ByteVector> MovedLabels(const TagLib::ByteVector& adtl, double speed) {
    if (!adtl.startsWith("adtl")) return std::nullopt;
    TagLib::ByteVector data = adtl;
    unsigned int at = 4;
    while (at + 8 <= data.size()) {
        const unsigned int size = Field(data, at + 4);
        if (size > data.size() - at - 8) return std::nullopt;
        if (data.mid(at, 4) == "ltxt") {
            if (size < 8) return std::nullopt;
            Move(data, at + 12, speed);
        }
        at += 8 + size + (size & 1);
    }
    return data;
}
