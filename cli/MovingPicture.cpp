#include "cli/MovingPicture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace {

constexpr int kMostBoxes = 4096;  // on one level: more is no file a player would take either

uint64_t BigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

struct Box {
    char type[5] = {};
    uint64_t contents = 0, end = 0;  // offsets in the file
};

// The box whose header is at `at`, where it lies within `end`.
std::optional<Box> BoxAt(int descriptor, uint64_t at, uint64_t end) {
    unsigned char header[16];
    const ssize_t got = pread(descriptor, header, sizeof header, static_cast<off_t>(at));
    if (got < 8) return std::nullopt;
    Box box;
    std::memcpy(box.type, header + 4, 4);
    uint64_t size = BigEndian(header, 4), headerSize = 8;
    if (size == 1) {
        if (got < 16) return std::nullopt;
        size = BigEndian(header + 8, 8);
        headerSize = 16;
    } else if (size == 0) {
        size = end - at;  // to the end of what holds it
    }
    if (size < headerSize || size > end - at) return std::nullopt;
    box.contents = at + headerSize;
    box.end = at + size;
    return box;
}

// The first box of `type` among those from `from` to `end`.
std::optional<Box> Child(int descriptor, uint64_t from, uint64_t end, const char* type) {
    for (int count = 0; from < end && count < kMostBoxes; ++count) {
        const std::optional<Box> box = BoxAt(descriptor, from, end);
        if (!box) return std::nullopt;
        if (std::memcmp(box->type, type, 4) == 0) return box;
        from = box->end;
    }
    return std::nullopt;
}

// The box at the end of the path of types below `box`, each the first of its type.
std::optional<Box> Below(int descriptor, Box box, std::initializer_list<const char*> path) {
    for (const char* type : path) {
        const std::optional<Box> child = Child(descriptor, box.contents, box.end, type);
        if (!child) return std::nullopt;
        box = *child;
    }
    return box;
}

// `count` bytes from `offset` into the box's contents, where it has them.
bool Read(int descriptor, const Box& box, uint64_t offset, unsigned char* bytes, int count) {
    if (box.contents + offset + static_cast<uint64_t>(count) > box.end) return false;
    return pread(descriptor, bytes, static_cast<std::size_t>(count),
                 static_cast<off_t>(box.contents + offset)) == count;
}

bool MovingPictureTrack(int descriptor, const Box& track) {
    unsigned char handler[4], flags[4], samples[4];
    const std::optional<Box> handlerBox = Below(descriptor, track, {"mdia", "hdlr"});
    // The handler's type follows its version, flags and a QuickTime component type.
    if (!handlerBox || !Read(descriptor, *handlerBox, 8, handler, 4) ||
        std::memcmp(handler, "vide", 4) != 0)
        return false;
    const std::optional<Box> header = Below(descriptor, track, {"tkhd"});
    if (!header || !Read(descriptor, *header, 0, flags, 4) || !(flags[3] & 1)) return false;
    // Sample sizes, as one table or the compact one: the count follows version, flags and a field.
    std::optional<Box> sizes = Below(descriptor, track, {"mdia", "minf", "stbl", "stsz"});
    if (!sizes) sizes = Below(descriptor, track, {"mdia", "minf", "stbl", "stz2"});
    return !sizes || !Read(descriptor, *sizes, 8, samples, 4) || BigEndian(samples, 4) != 1;
}

}  // namespace

bool HasMovingPicture(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || status.st_size <= 0) return false;
    const std::optional<Box> movie =
        Child(descriptor, 0, static_cast<uint64_t>(status.st_size), "moov");
    if (!movie) return false;
    uint64_t from = movie->contents;
    for (int count = 0; from < movie->end && count < kMostBoxes; ++count) {
        const std::optional<Box> box = BoxAt(descriptor, from, movie->end);
        if (!box) return false;
        if (std::memcmp(box->type, "trak", 4) == 0 && MovingPictureTrack(descriptor, *box))
            return true;
        from = box->end;
    }
    return false;
}
