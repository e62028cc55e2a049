/*
 * Collects the fields in which an MP4 names places in itself, and rewrites them after its boxes
 * have moved. ReadMp4Offsets walks the tree through OffsetsIn, which gives each table to the
 * reader for its type; it must run before the file is changed, and MendMp4Offsets runs it again
 * afterwards. MovedMp4Offsets pairs the two results by index, so both walks must meet the fields
 * in the same order, and MovedPlace finds each new place by way of the top-level box that holds
 * the old one.
 */
#include "tags/Mp4Offsets.h"

#include <taglib/tbytevector.h>

#include <algorithm>

#include "tags/DescriptorStream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The boxes whose children hold offsets.
bool HoldsOffsets(const std::string& type) {
    for (const char* container : {"moov", "trak", "mdia", "minf", "stbl", "moof", "traf", "mfra"})
        if (type == container) return true;
    return false;
}

uint64_t NumberIn(const Bytes& bytes, std::size_t at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// A full box's payload (its version and flags first), read whole: these are tables at most.
class FullBox {
public:
    FullBox(int descriptor, const Mp4Box& box) : box_(box) {
        // Mp4BoxesIn lets no box through that is shorter than its header, so the difference is not
        // negative.
        bytes_.resize(static_cast<std::size_t>(box.size - box.header));
        readable_ = bytes_.size() >= 4 && ReadFullyAt(descriptor, static_cast<long>(box.payload()),
                                                      reinterpret_cast<char*>(bytes_.data()),
                                                      static_cast<long>(bytes_.size()));
    }

    bool readable() const { return readable_; }
    int version() const { return bytes_[0]; }
    uint32_t flags() const { return static_cast<uint32_t>(NumberIn(bytes_, 1, 3)); }
    // Whether `count` bytes follow `at` (counted from the payload's start).
    bool Holds(uint64_t at, uint64_t count) const {
        // Subtracting after the first test keeps a huge `at` or `count` from wrapping round, as
        // `at + count` could.
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    uint64_t Number(uint64_t at, int width) const {
        return NumberIn(bytes_, static_cast<std::size_t>(at), width);
    }
    // The offset of `width` bytes at `at`, counted from `from`.
    Mp4Offset Offset(uint64_t at, int width, int64_t from = 0) const {
        return {box_.payload() + static_cast<int64_t>(at), width, from, Number(at, width)};
    }

private:
    Mp4Box box_;
    Bytes bytes_;
    bool readable_ = false;
};

bool ChunkOffsets(const FullBox& box, int width, std::vector<Mp4Offset>& into) {
    if (!box.Holds(4, 4)) return false;
    const uint64_t count = box.Number(4, 4);
    // The count has 32 bits, so its product with 8 fits in 64, and a count too large for the box
    // fails here, before the loop.
    if (!box.Holds(8, count * static_cast<uint64_t>(width))) return false;
    for (uint64_t i = 0; i < count; ++i)
        into.push_back(box.Offset(8 + i * static_cast<uint64_t>(width), width));
    return true;
}

bool BaseDataOffset(const FullBox& box, std::vector<Mp4Offset>& into) {
    constexpr uint32_t kBaseDataOffsetPresent = 0x000001;
    if (!(box.flags() & kBaseDataOffsetPresent)) return true;
    if (!box.Holds(8, 8)) return false;
    into.push_back(box.Offset(8, 8));
    return true;
}

bool RandomAccessOffsets(const FullBox& box, std::vector<Mp4Offset>& into) {
    if (!box.Holds(8, 8)) return false;
    const auto sizes = static_cast<uint32_t>(box.Number(8, 4));
    const uint64_t count = box.Number(12, 4);
    const int wide = box.version() == 1 ? 8 : 4;
    // Three 2-bit fields each give a width less one. With version 1 and all of them 0, an entry is
    // 2 * 8 + 3 = 19 bytes: the first time is at 16, its offset at 24, and the next entry's offset
    // at 43.
    const uint64_t numbers = ((sizes >> 4 & 3) + 1) + ((sizes >> 2 & 3) + 1) + ((sizes & 3) + 1);
    const uint64_t entry = 2 * static_cast<uint64_t>(wide) + numbers;
    if (!box.Holds(16, count * entry)) return false;
    for (uint64_t i = 0; i < count; ++i) into.push_back(box.Offset(16 + i * entry + wide, wide));
    return true;
}

bool SegmentIndexOffset(const FullBox& box, const Mp4Box& whole, std::vector<Mp4Offset>& into) {
    const int wide = box.version() == 1 ? 8 : 4;
    // Version and flags, an ID and a timescale take 12 bytes and the earliest time `wide` more,
    // which puts the offset at 16 or 20.
    const uint64_t at = 12 + static_cast<uint64_t>(wide);
    if (!box.Holds(at, static_cast<uint64_t>(wide))) return false;
    into.push_back(box.Offset(at, wide, whole.end()));
    return true;
}

bool OffsetsIn(int descriptor, const std::vector<Mp4Box>& boxes, std::vector<Mp4Offset>& into) {
    for (const Mp4Box& box : boxes) {
        if (HoldsOffsets(box.type)) {
            const auto children = Mp4BoxesIn(descriptor, box.payload(), box.end());
            if (!children || !OffsetsIn(descriptor, *children, into)) return false;
            continue;
        }
        const bool chunks = box.type == "stco" || box.type == "co64";
        // Other boxes are skipped unread, `mdat` among them, so the media data is not loaded.
        if (!chunks && box.type != "tfhd" && box.type != "tfra" && box.type != "sidx") continue;
        const FullBox full(descriptor, box);
        if (!full.readable()) return false;
        const bool read = chunks ? ChunkOffsets(full, box.type == "co64" ? 8 : 4, into)
                          : box.type == "tfhd" ? BaseDataOffset(full, into)
                          : box.type == "tfra" ? RandomAccessOffsets(full, into)
                                               : SegmentIndexOffset(full, box, into);
        if (!read) return false;
    }
    return true;
}

// Where the byte at `at` of `before` lies in `now`.
std::optional<int64_t> MovedPlace(int64_t at, const Mp4Offsets& before, const Mp4Offsets& now) {
    // The first box that starts after `at` follows the one sought. With boxes at 0, 32 and 1032,
    // place 1100 gives k = 2; if that box now starts at 1232 with its size unchanged, the byte is
    // at 1232 + 68 = 1300.
    const auto after =
        std::upper_bound(before.top.begin(), before.top.end(), at,
                         [](int64_t place, const Mp4Box& box) { return place < box.at; });
    if (after == before.top.begin()) return std::nullopt;
    const std::size_t k = static_cast<std::size_t>(after - before.top.begin()) - 1;
    const Mp4Box &was = before.top[k], &is = now.top[k];
    // Comes before the size test: the start of a box is known even when its inside has changed.
    if (at == was.at) return is.at;
    if (at >= was.end()) {  // past the last box: only the file's end itself
        if (k + 1 != before.top.size() || at != was.end()) return std::nullopt;
        return is.end();
    }
    if (was.size != is.size) return std::nullopt;
    return is.at + (at - was.at);
}

}  // namespace

std::optional<Mp4Offsets> ReadMp4Offsets(int descriptor) {
    std::optional<std::vector<Mp4Box>> top = Mp4TopBoxes(descriptor);
    if (!top) return std::nullopt;
    Mp4Offsets offsets{std::move(*top), {}};
    if (!OffsetsIn(descriptor, offsets.top, offsets.offsets)) return std::nullopt;
    return offsets;
}

std::optional<std::vector<uint64_t>> MovedMp4Offsets(const Mp4Offsets& before,
                                                     const Mp4Offsets& now) {
    if (before.top.size() != now.top.size() || before.offsets.size() != now.offsets.size())
        return std::nullopt;
    for (std::size_t k = 0; k < before.top.size(); ++k)
        if (before.top[k].type != now.top[k].type) return std::nullopt;
    std::vector<uint64_t> values;
    values.reserve(now.offsets.size());
    for (std::size_t i = 0; i < before.offsets.size(); ++i) {
        const Mp4Offset &was = before.offsets[i], &is = now.offsets[i];
        // A `sidx` ends past 0, so a `from` of 0 marks the other kinds; a mix means that the walks
        // met different boxes.
        if (was.width != is.width || (was.from == 0) != (is.from == 0)) return std::nullopt;
        // Keeps the sum passed to MovedPlace from overflowing int64_t.
        if (was.value > static_cast<uint64_t>(INT64_MAX - was.from)) return std::nullopt;
        const std::optional<int64_t> place =
            MovedPlace(was.from + static_cast<int64_t>(was.value), before, now);
        // The value is unsigned and cannot point back before the place it counts from.
        if (!place || *place < is.from) return std::nullopt;
        values.push_back(static_cast<uint64_t>(*place - is.from));
    }
    return values;
}

bool MendMp4Offsets(DescriptorStream& stream, const Mp4Offsets& before) {
    const std::optional<Mp4Offsets> now = ReadMp4Offsets(stream.descriptor());
    if (!now) return false;
    // All values are worked out before the first write, so boxes that do not pair off leave the
    // fields untouched.
    const std::optional<std::vector<uint64_t>> values = MovedMp4Offsets(before, *now);
    if (!values) return false;
    for (std::size_t i = 0; i < values->size(); ++i) {
        const Mp4Offset& offset = now->offsets[i];
        const uint64_t value = (*values)[i];
        if (value == offset.value) continue;
        // A wider field would lengthen its box and move what follows, so a value of 4 GiB or more
        // fails instead.
        if (offset.width == 4 && value > UINT32_MAX) return false;
        const TagLib::ByteVector field =
            offset.width == 8 ? TagLib::ByteVector::fromLongLong(static_cast<long long>(value))
                              : TagLib::ByteVector::fromUInt(static_cast<unsigned>(value));
        // The field keeps its width, so it is overwritten in place and `now` stays true for the
        // fields still to come.
        stream.seek(static_cast<long>(offset.field));
        stream.writeBlock(field);
    }
    return !stream.failed();
}
