// Builds WAV files byte by byte for tests: chunks, canonical 16-bit stereo files and variants.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

// One stereo sample pair; FrameBytes stores left before right.
struct Frame {
    int16_t left;
    int16_t right;
    bool operator==(const Frame&) const = default;
};

// Low byte first whatever the machine's byte order: 0x1234 is stored as 34 12. Bits above the
// lowest 16 are dropped.
inline void Append16(Bytes& bytes, uint32_t value) {
    bytes.push_back(static_cast<unsigned char>(value));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
}

inline void Append32(Bytes& bytes, uint32_t value) {
    Append16(bytes, value & 0xFFFF);
    Append16(bytes, value >> 16);
}

// Neither padded nor terminated, so an id must be given with all four characters, as in "fmt "
// with its space.
inline void AppendId(Bytes& bytes, const std::string& id) {
    for (char c : id) bytes.push_back(static_cast<unsigned char>(c));
}

// A chunk with its header; an odd-sized body gets its pad byte unless told otherwise.
inline Bytes Chunk(const std::string& id, const Bytes& body, bool pad = true) {
    Bytes bytes;
    AppendId(bytes, id);
    // The size leaves out header and pad byte: a body of 3 bytes says 3 but takes 12 in the file.
    Append32(bytes, static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1) bytes.push_back(0);
    return bytes;
}

inline Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes inner;
    AppendId(inner, "WAVE");
    for (const Bytes& chunk : chunks) inner.insert(inner.end(), chunk.begin(), chunk.end());
    Bytes bytes;
    AppendId(bytes, "RIFF");
    // Counts "WAVE" and all chunks but not the 8 bytes before them, so it is the file's length
    // less 8.
    Append32(bytes, static_cast<uint32_t>(inner.size()));
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    return bytes;
}

inline Bytes FormatBody(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate = 44100) {
    Bytes body;
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz 176400 bytes per second.
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    Append16(body, tag);
    Append16(body, channels);
    Append32(body, rate);
    Append32(body, rate * blockAlign);
    Append16(body, blockAlign);
    Append16(body, bits);
    return body;
}

// WAVE_FORMAT_EXTENSIBLE with the given sub-format tag (1 is PCM).
inline Bytes ExtensibleFormatBody(uint16_t subFormat, uint16_t channels = 2, uint16_t bits = 16) {
    Bytes body = FormatBody(0xFFFE, channels, bits);
    // The bytes that follow this field: 2 + 4 + 2 + 14 = 22.
    Append16(body, 22);
    Append16(body, bits);
    Append32(body, 3);  // front left and right
    Append16(body, subFormat);
    const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

inline Bytes FrameBytes(const std::vector<Frame>& frames) {
    Bytes bytes;
    for (const Frame& f : frames) {
        Append16(bytes, static_cast<uint16_t>(f.left));
        Append16(bytes, static_cast<uint16_t>(f.right));
    }
    return bytes;
}

inline Bytes CanonicalWave(const std::vector<Frame>& frames) {
    // The header takes 12 + 24 + 8 = 44 bytes, so the first frame is at offset 44 and ten frames
    // make a file of 84 bytes.
    return Riff({Chunk("fmt ", FormatBody(1, 2, 16)), Chunk("data", FrameBytes(frames))});
}

// Frames with varied, deterministic values that cover the whole 16-bit range.
inline std::vector<Frame> TestFrames(std::size_t count) {
    std::vector<Frame> frames(count);
    uint32_t state = 12345;
    for (Frame& f : frames) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on; the upper half is
        // used, as the low bits repeat after short periods.
        state = state * 1103515245u + 12345u;
        f.left = static_cast<int16_t>(state >> 16);
        state = state * 1103515245u + 12345u;
        f.right = static_cast<int16_t>(state >> 16);
    }
    return frames;
}

// Overwrites four bytes, low byte first, and never grows the vector, so at + 4 must not exceed its
// size. In a canonical file, 4 is the place of the RIFF size and 40 that of the data size.
inline void Put32At(Bytes& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
