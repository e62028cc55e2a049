/*
 * Lists boxes by reading only their headers: Mp4TopBoxes hands the whole file to Mp4BoxesIn, which
 * reads sizes through Mp4Number and hops from each box to the next without looking at payloads.
 */
#include "tags/Mp4Boxes.h"

#include <sys/stat.h>

#include "tags/DescriptorStream.h"

std::optional<uint64_t> Mp4Number(int descriptor, int64_t at, int width) {
    unsigned char bytes[8];
    if (!ReadFullyAt(descriptor, static_cast<long>(at), reinterpret_cast<char*>(bytes), width))
        return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[i];
    return value;
}

std::optional<std::vector<Mp4Box>> Mp4BoxesIn(int descriptor, int64_t from, int64_t to) {
    std::vector<Mp4Box> boxes;
    for (int64_t at = from; at + 8 <= to;) {
        char type[4];
        const std::optional<uint64_t> small = Mp4Number(descriptor, at, 4);
        if (!small || !ReadFullyAt(descriptor, static_cast<long>(at + 4), type, 4))
            return std::nullopt;
        Mp4Box box{std::string(type, 4), at, 8, static_cast<int64_t>(*small)};
        // A 32-bit size of 1 means that the real one follows the type in 8 bytes, so the header is
        // 16.
        if (*small == 1) {
            const std::optional<uint64_t> large = Mp4Number(descriptor, at + 8, 8);
            if (!large || *large > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
            box.header = 16;
            box.size = static_cast<int64_t>(*large);
        } else if (*small == 0) {
            box.size = to - at;
        }
        if (box.type == "uuid") box.header += 16;
        // Cut to the range before the check against the header; what passes is at least 8 bytes
        // long, so the loop moves on each time.
        box.size = std::min(box.size, to - at);
        if (box.size < box.header) return std::nullopt;
        at += box.size;
        boxes.push_back(std::move(box));
    }
    return boxes;
}

std::optional<std::vector<Mp4Box>> Mp4TopBoxes(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    return Mp4BoxesIn(descriptor, 0, status.st_size);
}
