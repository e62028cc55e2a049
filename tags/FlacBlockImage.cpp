/*
 * Walks the block headers from just after the marker, noting the places of the blocks worth
 * keeping, and copies these only once the count shows that the image is needed. The copies follow
 * one another in file order, so their last-block flags are set anew to fit the shorter chain.
 */
#include "tags/FlacBlockImage.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tags/BlockedReader.h"

namespace {

constexpr int kStreamInfo = 0, kVorbisComment = 4, kPicture = 6;
constexpr unsigned char kLastBlock = 0x80;
constexpr int kMostPictures = 64;  // songs carry a few: a cover, a back, an artist

struct BlockPlace {
    long offset;  // of its header
    long size;    // with the header
};

}  // namespace

std::optional<TagImage> FlacBlockImage(int descriptor, unsigned mostBlocks) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    const long length = status.st_size;
    BlockedReader reader(descriptor);
    char marker[4];
    if (!reader.Read(0, marker, 4) || std::memcmp(marker, "fLaC", 4) != 0) return std::nullopt;

    std::vector<BlockPlace> kept;
    bool streamInfo = false, comment = false;
    int pictures = 0;
    unsigned blocks = 0;
    for (long offset = 4; offset + 4 <= length;) {
        unsigned char header[4];
        if (!reader.Read(offset, reinterpret_cast<char*>(header), 4)) break;
        // The length is 24 bits, high byte first, without the header: 0, 1, 0 gives 256, so 260 in
        // all.
        const long size = 4 + (header[1] << 16 | header[2] << 8 | header[3]);
        // A block reaching past the file's end stops the walk; those before it still count.
        if (offset + size > length) break;
        ++blocks;
        // The top bit is the last-block flag: 0x84 is a comment block that ends the metadata.
        const int type = header[0] & ~kLastBlock;
        bool keep = false;
        if (type == kStreamInfo)
            keep = !std::exchange(streamInfo, true);
        else if (type == kVorbisComment)
            keep = !std::exchange(comment, true);
        else if (type == kPicture)
            keep = pictures++ < kMostPictures;
        if (keep) kept.push_back({offset, size});
        if (header[0] & kLastBlock) break;
        offset += size;
    }
    // Blocks of every type count here, also those left out.
    if (blocks <= mostBlocks) return std::nullopt;

    TagImage tags{TagLib::ByteVector("fLaC", 4)};
    long lastAt = -1;  // the block that now ends the metadata
    for (const BlockPlace& block : kept) {
        const unsigned at = tags.image.size();
        tags.Append(descriptor, block.offset, block.size);
        if (tags.image.size() == at) continue;  // not read
        // A kept block may have been the file's last and still have others after it here, as when
        // an earlier one failed to be copied or none did; the flag would end the metadata too
        // soon.
        tags.image[at] = static_cast<char>(tags.image[at] & ~kLastBlock);
        lastAt = at;
    }
    if (lastAt >= 0) tags.image[lastAt] = static_cast<char>(tags.image[lastAt] | kLastBlock);
    return tags;
}
