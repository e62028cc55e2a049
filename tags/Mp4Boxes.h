// An MP4's boxes (ISO base media files: MP4, M4A, MOV) as they lie in a file open at a
// descriptor: each box's type, where it starts, how long its header is and how long the whole box
// is, for 32-bit, 64-bit and to-the-end sizes. Reads through the descriptor only (pread); what a
// box holds is the caller's to read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Mp4Box {
    std::string type;  // its four letters
    int64_t at = 0;
    int64_t header = 0;  // 8 bytes, 16 with a 64-bit size, 16 more for a `uuid` type
    int64_t size = 0;

    int64_t payload() const { return at + header; }
    int64_t end() const { return at + size; }
};

// The boxes that follow one another from `from` to `to` (a file's top level: 0 to its size; a
// box's children: its payload to its end); a box that runs past `to` ends there, as in a cut file,
// and fewer than 8 bytes left over are no box. None where a box is shorter than its own header
// or the file cannot be read.
std::optional<std::vector<Mp4Box>> Mp4BoxesIn(int descriptor, int64_t from, int64_t to);

// The file's top-level boxes; none as above.
std::optional<std::vector<Mp4Box>> Mp4TopBoxes(int descriptor);

// The whole number of `width` bytes (1 to 8), big-endian, at `at`; none where the file ends first.
std::optional<uint64_t> Mp4Number(int descriptor, int64_t at, int width);
