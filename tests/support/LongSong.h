// A song of more frames than a 32-bit count holds, made in no time and no room: an RF64 file of
// 16-bit mono at 44.1 kHz whose data is a hole in the file (silence) but for a tone in its last
// second. About 13.5 hours; sparse, so it takes a few kilobytes of the disc.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr int64_t kLongSongFrames = (int64_t{1} << 31) + 10 * 44100;

inline void WriteLongSong(const std::string& path, double hertz = 440) {
    std::vector<uint8_t> header;
    const auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const auto tag = [&](const char* text) { header.insert(header.end(), text, text + 4); };
    const uint64_t dataBytes = static_cast<uint64_t>(kLongSongFrames) * 2;
    const uint64_t headerBytes = 80;
    tag("RF64"), put(0xFFFFFFFF, 4), tag("WAVE");
    tag("ds64"), put(28, 4), put(headerBytes + dataBytes - 8, 8), put(dataBytes, 8),
        put(static_cast<uint64_t>(kLongSongFrames), 8), put(0, 4);
    tag("fmt "), put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2),
        put(16, 2);
    tag("data"), put(0xFFFFFFFF, 4);
    std::vector<uint8_t> tone;
    for (int i = 0; i < 44100; ++i) {
        const auto s =
            static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * hertz * i / 44100)));
        tone.push_back(static_cast<uint8_t>(s & 0xFF));
        tone.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto toneAt = static_cast<off_t>(headerBytes + dataBytes - tone.size());
    const bool written =
        file >= 0 &&
        write(file, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
        pwrite(file, tone.data(), tone.size(), toneAt) == static_cast<ssize_t>(tone.size());
    if (file >= 0) close(file);
    if (!written)
        throw std::runtime_error("long song not made: " + std::string(std::strerror(errno)));
}
