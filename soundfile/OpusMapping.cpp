#include "soundfile/OpusMapping.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

std::optional<int> OpusMappingFamily(int descriptor) {
    // An Ogg page's header is 27 bytes and a lacing value per segment; the identification
    // header fills the first page alone: its magic, version, count, pre-skip, rate, gain, family.
    constexpr std::size_t kPageHeader = 27, kFamilyAt = 18;
    unsigned char bytes[kPageHeader + 255 + kFamilyAt + 1];
    ssize_t got;
    do {
        got = pread(descriptor, bytes, sizeof bytes, 0);
    } while (got < 0 && errno == EINTR);
    if (got < static_cast<ssize_t>(kPageHeader) || std::memcmp(bytes, "OggS", 4) != 0)
        return std::nullopt;
    const std::size_t packet = kPageHeader + bytes[kPageHeader - 1];
    if (static_cast<std::size_t>(got) < packet + kFamilyAt + 1 ||
        std::memcmp(bytes + packet, "OpusHead", 8) != 0)
        return std::nullopt;
    return bytes[packet + kFamilyAt];
}
