/*
 * Walks an ID3v2 tag from frame header to frame header by the sizes they declare, without looking
 * into the frames' contents. The tag header is checked first, tag-wide unsynchronisation is undone
 * for versions 2 and 3, and an extended header is stepped over. The tag holds when the walk ends
 * in zero padding or at the end of the body.
 */
#include "tags/Id3Soundness.h"

#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>

namespace {

bool IsFrameIdCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool AllZero(const TagLib::ByteVector& data, unsigned int from) {
    for (unsigned int i = from; i < data.size(); ++i)
        if (data[i] != 0) return false;
    return true;
}

// Version 2.4 sizes are synchsafe; some writers stored plain ones there, which TagLib takes too.
unsigned int Size24(const TagLib::ByteVector& bytes) {
    // A synchsafe byte keeps its top bit clear, so one set bit means a plain number: 00 00 01 80
    // gives 384, while 00 00 02 01 gives 257.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) & 0x80) return bytes.toUInt(true);
    return TagLib::ID3v2::SynchData::toUInt(bytes);
}

}  // namespace

bool Id3FramesHold(const TagLib::ByteVector& tag) {
    if (tag.size() < TagLib::ID3v2::Header::size() || !tag.startsWith("ID3")) return false;
    const TagLib::ID3v2::Header header(tag.mid(0, TagLib::ID3v2::Header::size()));
    const unsigned int version = header.majorVersion();
    if (version < 2 || version > 4) return false;
    if (tag.size() < TagLib::ID3v2::Header::size() + header.tagSize()) return false;
    TagLib::ByteVector body = tag.mid(TagLib::ID3v2::Header::size(), header.tagSize());
    if (version <= 3 && header.unsynchronisation()) body = TagLib::ID3v2::SynchData::decode(body);

    unsigned int at = 0;
    if (header.extendedHeader() && version >= 3) {
        if (body.size() < 4) return false;
        // Version 2.3 leaves the four size bytes out of the count, version 2.4 includes them.
        const unsigned int size = version == 3 ? 4 + body.toUInt(0U, true) : Size24(body.mid(0, 4));
        if (size > body.size()) return false;
        at = size;
    }
    const unsigned int idLength = version == 2 ? 3 : 4;
    const unsigned int headerLength = version == 2 ? 6 : 10;
    while (at + headerLength <= body.size()) {
        if (body[at] == 0) return AllZero(body, at);  // the padding
        for (unsigned int i = 0; i < idLength; ++i)
            if (!IsFrameIdCharacter(body[at + i])) return false;
        const TagLib::ByteVector sizeBytes = body.mid(at + idLength, idLength);
        const unsigned int size = version == 2   ? sizeBytes.toUInt(0U, 3U, true)
                                  : version == 3 ? sizeBytes.toUInt(true)
                                                 : Size24(sizeBytes);
        // The loop condition keeps this subtraction from wrapping below zero.
        if (size == 0 || size > body.size() - at - headerLength) return false;
        at += headerLength + size;
    }
    return AllZero(body, at);
}
