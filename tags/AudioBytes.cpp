/*
 * Reduces each of two open files to the parts that a tag writer must leave alone and compares
 * those. For the formats other than Ogg, a parser finds byte ranges, which are compared piece by
 * piece. Ogg packets are spread over pages that may be cut differently after tagging, so they are
 * gathered in memory and compared whole. MP4 has its offsets compared as well, because equal media
 * bytes are of no use to a player whose tables point elsewhere. A parser that does not recognise
 * its format returns nothing, which makes the answer false.
 */
#include "tags/AudioBytes.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tags/Mp4Boxes.h"
#include "tags/Mp4Offsets.h"

namespace {

// Bounds the memory of a comparison: two buffers of at most 1 MiB, however long the audio is.
constexpr std::size_t kPiece = 1 << 20;

using Bytes = std::vector<unsigned char>;

// `count` bytes at `at`; fewer where the file ends.
Bytes Read(int descriptor, int64_t at, std::size_t count) {
    Bytes bytes(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(descriptor, bytes.data() + got, count - got,
                                static_cast<off_t>(at + static_cast<int64_t>(got)));
        // The end of the file and an error both end the loop, so callers see either as a short
        // result and the header parsers check the size.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Moves the descriptor's offset to the end, which does not disturb Read, since pread names its own
// position. The -1 of a failure lies before every start, so Mpeg, Flac and Chunks then find
// nothing.
int64_t SizeOf(int descriptor) {
    const off_t end = lseek(descriptor, 0, SEEK_END);
    return end < 0 ? -1 : end;
}

struct Stretch {
    int64_t at, size;
};

// The bytes are widened before the shift: promoted to a plain int, one of 0x80 or more would
// overflow at 24 bits.
uint32_t Big32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t Little32(const unsigned char* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// After the ID3v2 tags at `at` (none, one or several in a row).
int64_t AfterId3v2(int descriptor, int64_t at) {
    for (;;) {
        const Bytes head = Read(descriptor, at, 10);
        if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0) return at;
        // The size has seven bits to a byte and leaves out the ten header bytes: 00 00 02 01 is 2
        // * 128 + 1 = 257, so the next tag would start 267 bytes on.
        const int64_t size = (head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 |
                             (head[8] & 0x7f) << 7 | (head[9] & 0x7f);
        at += 10 + size + ((head[5] & 0x10) ? 10 : 0);  // a footer
    }
}

// Before the tags at the end of an MP3: an ID3v1 tag, an APE tag before it or alone.
int64_t BeforeTrailingTags(int descriptor, int64_t size) {
    // The ID3v1 tag has to come off first: an APE footer before it lies at the end only once
    // `size` is lowered by 128.
    if (size >= 128) {
        const Bytes id3v1 = Read(descriptor, size - 128, 3);
        if (id3v1.size() == 3 && std::memcmp(id3v1.data(), "TAG", 3) == 0) size -= 128;
    }
    if (size < 32) return size;
    const Bytes footer = Read(descriptor, size - 32, 32);
    if (footer.size() < 32 || std::memcmp(footer.data(), "APETAGEX", 8) != 0) return size;
    const int64_t length = Little32(footer.data() + 12);  // with the footer, not the header
    // The flags are little-endian at bytes 20 to 23, so their top bit is in byte 23. With a size
    // of 5000, a length of 200 and a header, the tag begins at 5000 - 200 - 32 = 4768.
    const bool header = (footer[23] & 0x80) != 0;
    const int64_t from = size - length - (header ? 32 : 0);
    // A length reaching back before the file's start is not believed, and the bytes then count as
    // audio.
    return from >= 0 ? from : size;
}

std::optional<std::vector<Stretch>> Mpeg(int descriptor) {
    const int64_t from = AfterId3v2(descriptor, 0);
    const int64_t to = BeforeTrailingTags(descriptor, SizeOf(descriptor));
    // Tags that overlap, or a size that could not be found, leave no range to compare.
    if (to < from) return std::nullopt;
    return std::vector<Stretch>{{from, to - from}};
}

std::optional<std::vector<Stretch>> Flac(int descriptor) {
    int64_t at = AfterId3v2(descriptor, 0);
    const Bytes magic = Read(descriptor, at, 4);
    if (magic.size() < 4 || std::memcmp(magic.data(), "fLaC", 4) != 0) return std::nullopt;
    at += 4;
    for (bool last = false; !last;) {
        const Bytes head = Read(descriptor, at, 4);
        if (head.size() < 4) return std::nullopt;
        // The top bit marks the last block and the next three bytes give its length: 84 00 10 00
        // is a last block of 4096 bytes, so the audio starts 4100 bytes after this header.
        last = (head[0] & 0x80) != 0;
        at += 4 + (int64_t{head[1]} << 16 | int64_t{head[2]} << 8 | head[3]);
    }
    const int64_t size = SizeOf(descriptor);
    if (size < at) return std::nullopt;
    return std::vector<Stretch>{{at, size - at}};
}

// The payloads of the chunks named in `wanted`, in the order the file holds them.
std::optional<std::vector<Stretch>> Chunks(int descriptor, bool aiff,
                                           const std::vector<std::string>& wanted) {
    const Bytes head = Read(descriptor, 0, 12);
    if (head.size() < 12) return std::nullopt;
    std::vector<Stretch> found;
    const int64_t size = SizeOf(descriptor);
    for (int64_t at = 12; at + 8 <= size;) {
        const Bytes chunk = Read(descriptor, at, 8);
        if (chunk.size() < 8) break;
        // RIFF sizes are little-endian, AIFF's big-endian; held in 64 bits, one above 2 GiB stays
        // positive.
        const int64_t length = aiff ? Big32(chunk.data() + 4) : Little32(chunk.data() + 4);
        const std::string name(chunk.begin(), chunk.begin() + 4);
        // A size that runs past the file is cut to what is there: in a file of 1000 bytes, a chunk
        // at 36 yields at most 956.
        for (const std::string& w : wanted)
            if (name == w) found.push_back({at + 8, std::min(length, size - at - 8)});
        // Chunks are padded to an even length, and the pad byte is not counted in the size: 5
        // bytes of data take 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    if (found.empty()) return std::nullopt;
    return found;
}

// The payloads of MP4's media data boxes at the top level.
std::optional<std::vector<Stretch>> Mp4(int descriptor) {
    const std::optional<std::vector<Mp4Box>> boxes = Mp4TopBoxes(descriptor);
    if (!boxes) return std::nullopt;
    std::vector<Stretch> found;
    // The box headers stay out of the comparison, only the media bytes count.
    for (const Mp4Box& box : *boxes)
        if (box.type == "mdat") found.push_back({box.payload(), box.size - box.header});
    if (found.empty()) return std::nullopt;
    return found;
}

// Whether every offset of `other` points at the bytes that the same offset of `one` points at.
bool SameMp4Offsets(int one, int other) {
    const std::optional<Mp4Offsets> a = ReadMp4Offsets(one), b = ReadMp4Offsets(other);
    if (!a || !b) return false;
    // `moved` holds where the offsets of `one` should point in `other`. The loop indexes the
    // offsets of `other` by its size, so it must not be the longer of the two.
    const std::optional<std::vector<uint64_t>> moved = MovedMp4Offsets(*a, *b);
    if (!moved) return false;
    for (std::size_t i = 0; i < moved->size(); ++i)
        if ((*moved)[i] != b->offsets[i].value) return false;
    return true;
}

// An Ogg stream's packets but its comment header (the second), each page's granule position
// after the headers, as one sequence of bytes to compare.
std::optional<Bytes> OggAudio(int descriptor) {
    Bytes audio;
    // Kept across pages, because a packet may begin on one page and end on a later one.
    Bytes packet;
    int packets = 0;
    const int64_t size = SizeOf(descriptor);
    for (int64_t at = 0; at < size;) {
        const Bytes head = Read(descriptor, at, 27);
        if (head.size() < 27 || std::memcmp(head.data(), "OggS", 4) != 0) return std::nullopt;
        const int segments = head[26];
        const Bytes table = Read(descriptor, at + 27, static_cast<std::size_t>(segments));
        if (static_cast<int>(table.size()) < segments) return std::nullopt;
        int64_t payload = 0;
        for (const unsigned char s : table) payload += s;
        const Bytes body = Read(descriptor, at + 27 + segments, static_cast<std::size_t>(payload));
        if (static_cast<int64_t>(body.size()) < payload) return std::nullopt;
        std::size_t offset = 0;
        for (const unsigned char s : table) {
            packet.insert(packet.end(), body.begin() + static_cast<std::ptrdiff_t>(offset),
                          body.begin() + static_cast<std::ptrdiff_t>(offset + s));
            offset += s;
            // A segment of 255 bytes means that the packet goes on, a shorter one ends it, even an
            // empty one: 600 bytes are stored as 255, 255, 90 and 510 as 255, 255, 0.
            if (s < 255) {  // a packet ends
                if (packets != 1) audio.insert(audio.end(), packet.begin(), packet.end());
                packet.clear();
                ++packets;
            }
        }
        // Added from the page that completes the third packet on. Page sequence numbers and
        // checksums are left out, since they change when the comment header takes more or fewer
        // pages.
        if (packets > 2) audio.insert(audio.end(), head.begin() + 6, head.begin() + 14);
        at += 27 + segments + payload;
    }
    return audio;
}

bool SameStretches(int one, const std::vector<Stretch>& a, int other,
                   const std::vector<Stretch>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Equal sizes let both files be read in the same steps: 2.5 MiB goes as 1, 1 and 0.5.
        if (a[k].size != b[k].size) return false;
        for (int64_t done = 0; done < a[k].size; done += static_cast<int64_t>(kPiece)) {
            const auto count =
                static_cast<std::size_t>(std::min<int64_t>(kPiece, a[k].size - done));
            if (Read(one, a[k].at + done, count) != Read(other, b[k].at + done, count))
                return false;
        }
    }
    return true;
}

std::optional<std::vector<Stretch>> StretchesOf(int descriptor, TagContainer container) {
    switch (container) {
        case TagContainer::kMpeg:
            return Mpeg(descriptor);
        case TagContainer::kFlac:
            return Flac(descriptor);
        case TagContainer::kWave:
            return Chunks(descriptor, false, {"fmt ", "data"});
        case TagContainer::kAiff:
            return Chunks(descriptor, true, {"COMM", "SSND"});
        case TagContainer::kMp4:
            return Mp4(descriptor);
        default:
            return std::nullopt;
    }
}

}  // namespace

bool SameAudioBytes(int one, int other, TagContainer container) {
    if (container == TagContainer::kVorbis || container == TagContainer::kOpus) {
        const std::optional<Bytes> a = OggAudio(one), b = OggAudio(other);
        // Both must hold a value first: two empty optionals compare equal, and two unreadable
        // files would pass as the same audio.
        return a && b && *a == *b;
    }
    const auto a = StretchesOf(one, container), b = StretchesOf(other, container);
    if (container == TagContainer::kMp4 && !SameMp4Offsets(one, other)) return false;
    return a && b && SameStretches(one, *a, other, *b);
}
