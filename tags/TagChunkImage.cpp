/*
 * Walks the chunk headers of a RIFF or IFF file, noting the place of the first chunk of each tag
 * kind and counting them all. Only when the count passes the limit are the noted chunks copied
 * behind the file's 12-byte head, whose size field is then set anew. The audio data is stepped
 * over, not read as a whole.
 */
#include "tags/TagChunkImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tags/BlockedReader.h"

namespace {

bool IsChunkName(const char* name) {
    for (int i = 0; i < 4; ++i)
        if (name[i] < ' ' || name[i] > '~') return false;
    return true;
}

// The bytes 00 00 01 02 in big-endian order and 02 01 00 00 in little-endian order both give 258.
unsigned ChunkSize(const char* bytes, bool bigEndian) {
    unsigned size = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[bigEndian ? i : 3 - i]);
        size = size << 8 | byte;
    }
    return size;
}

// The kind of tag a chunk carries, the first four bytes of its data where its name says too
// little (a LIST chunk holds either INFO texts or labels); -1 for one that carries none.
int TagKind(const char* name, const char* dataStart) {
    static const char* const kNames[] = {"ID3 ", "id3 ", "cue ", "smpl"};
    // Both spellings of the ID3 name are kind 0, so only the first of either is kept; "cue "
    // becomes 1 and "smpl" 2.
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(name, kNames[i], 4) == 0) return i < 2 ? 0 : i - 1;
    if (std::memcmp(name, "LIST", 4) != 0) return -1;
    if (std::memcmp(dataStart, "INFO", 4) == 0) return 3;
    if (std::memcmp(dataStart, "adtl", 4) == 0) return 4;
    return -1;
}

struct ChunkPlace {
    long offset;  // of its header
    unsigned size;
};

}  // namespace

std::optional<TagImage> TagChunkImage(int descriptor, bool bigEndian, unsigned mostChunks) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    const long length = status.st_size;
    BlockedReader reader(descriptor);
    char head[12];
    if (!reader.Read(0, head, sizeof head)) return std::nullopt;

    std::vector<ChunkPlace> kept;
    bool kindSeen[5] = {};
    unsigned chunks = 0;
    long offset = sizeof head;
    while (offset + 8 <= length) {
        char header[12] = {};
        if (!reader.Read(offset, header, 8)) break;
        const unsigned size = ChunkSize(header + 4, bigEndian);
        // A name or size that cannot be right ends the walk; the chunks noted so far stay.
        if (!IsChunkName(header) || offset + 8 + static_cast<long>(size) > length) break;
        ++chunks;
        if (size >= 4) reader.Read(offset + 8, header + 8, 4);
        const int kind = TagKind(header, header + 8);
        if (kind >= 0 && !kindSeen[kind]) {
            kindSeen[kind] = true;
            kept.push_back({offset, size});
        }
        offset += 8 + static_cast<long>(size);
        // Odd-sized chunks are followed by a padding byte, but it is skipped only if it is zero:
        // otherwise the next chunk's name may begin there.
        if (size % 2 == 1 && offset < length) {
            char padding;
            if (reader.Read(offset, &padding, 1) && padding == 0) ++offset;
        }
    }
    if (chunks <= mostChunks) return std::nullopt;

    TagImage tags{TagLib::ByteVector(head, sizeof head)};
    for (const ChunkPlace& chunk : kept)
        tags.Append(descriptor, chunk.offset, 8 + static_cast<long>(chunk.size), chunk.size % 2);
    // The copied head still has the whole file's size, which counts all but the first eight bytes.
    const TagLib::ByteVector size = TagLib::ByteVector::fromUInt(tags.image.size() - 8, bigEndian);
    std::memcpy(tags.image.data() + 4, size.data(), 4);
    return tags;
}
