/*
 * Walks the RIFF chunks from offset 12 and returns at the first "data" chunk that follows an
 * accepted "fmt " one. Numbers are put together from single bytes fetched by absolute offset, so
 * the host's byte order doesn't matter. The optional layout carries the state of the walk: it
 * decides whether "data" is taken and which refusal ends a walk that finds none.
 */
#include "converter/exact/WaveLayout.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "converter/ConverterMessages.h"
#include "converter/exact/BlockReader.h"
#include "platform/Refused.h"

using namespace converter_messages;

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its leading format tag.
constexpr uint8_t kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Checks no offset itself: ReadWaveLayout compares against the file or chunk size before it reads.
class LittleEndianReader {
public:
    explicit LittleEndianReader(BlockReader& reader) : reader_(reader) {}
    uint32_t U16(int64_t at) {
        return reader_.ReadByte(at) | uint32_t{reader_.ReadByte(at + 1)} << 8;
    }
    // U16 returns 32 bits unsigned, so the upper half shifts without touching a sign: 44 AC 00 00
    // gives 0xAC44 = 44100.
    uint32_t U32(int64_t at) { return U16(at) | U16(at + 2) << 16; }
    std::string Id(int64_t at) {
        std::string id(4, ' ');
        for (int i = 0; i < 4; ++i) id[i] = static_cast<char>(reader_.ReadByte(at + i));
        return id;
    }
    bool Matches(int64_t at, const uint8_t* bytes, int count) {
        for (int i = 0; i < count; ++i)
            if (reader_.ReadByte(at + i) != bytes[i]) return false;
        return true;
    }

private:
    BlockReader& reader_;
};

// Chunk ids come from the file: only printable ASCII goes into a message.
std::string Printable(std::string id) {
    // Where char is signed, bytes from 0x80 up are negative and fall to the first test; where it
    // is unsigned, the second catches them.
    for (char& c : id)
        if (c < 0x20 || c > 0x7E) c = '?';
    return id;
}

std::string FormatName(uint32_t tag, bool pcmSubFormat) {
    switch (tag) {
        case kFormatPcm:
            return "PCM";
        case kFormatFloat:
            return "IEEE-Gleitkomma";
        case 6:
            return "A-law";
        case 7:
            return "\xC2\xB5-law";
        case kFormatExtensible:
            return pcmSubFormat ? "PCM (erweitert)" : "erweitertes Format, nicht PCM";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "Formatkennung 0x%04X", static_cast<unsigned>(tag));
            return text;
        }
    }
}

std::string FoundFormat(uint32_t tag, bool pcmSubFormat, uint32_t channels, uint32_t bits) {
    return FormatName(tag, pcmSubFormat) + ", " + std::to_string(channels) +
           (channels == 1 ? " Kanal, " : " Kanäle, ") + std::to_string(bits) + " Bit";
}

}  // namespace

WaveLayout ReadWaveLayout(BlockReader& reader, int64_t fileSize) {
    LittleEndianReader in(reader);
    if (fileSize < 12 || in.Id(0) != "RIFF" || in.Id(8) != "WAVE") throw Refused(kNotWave);

    std::optional<WaveLayout> layout;
    int64_t chunk = 12;
    while (chunk + 8 <= fileSize) {
        const std::string id = in.Id(chunk);
        // Held in 64 bits, so body + size can't overflow even at the field's maximum.
        const int64_t size = in.U32(chunk + 4);
        const int64_t body = chunk + 8;
        if (id == "data") {
            if (!layout) throw Refused(kDataBeforeFormat);
            layout->dataStart = body;
            // Never negative, as the loop condition keeps body within the file. With body = 44 in
            // a file of 1044 bytes, a size of 0xFFFFFFFF gives 1000.
            layout->dataBytes = std::min(size, fileSize - body);
            return *layout;
        }
        if (body + size > fileSize) throw Refused(kChunkPastEnd, Printable(id));
        if (id == "fmt ") {
            if (size < 16) throw Refused(kFormatChunkTooShort);
            const uint32_t tag = in.U16(body);
            const uint32_t channels = in.U16(body + 2);
            const uint32_t bits = in.U16(body + 14);
            // The GUID tail ends at 26 + 14 = 40, so the size test must come before these reads.
            const bool pcmSubFormat = tag == kFormatExtensible && size >= 40 &&
                                      in.U16(body + 24) == kFormatPcm &&
                                      in.Matches(body + 26, kSubFormatGuidTail, 14);
            if ((tag != kFormatPcm && !pcmSubFormat) || channels != 2 || bits != 16)
                throw Refused(kUnsupportedFormat, FoundFormat(tag, pcmSubFormat, channels, bits));
            // A later "fmt " chunk replaces this layout; the two zeros stand until "data" fills
            // them in.
            layout = WaveLayout{static_cast<uint16_t>(channels),
                                in.U32(body + 4),
                                in.U32(body + 8),
                                static_cast<uint16_t>(in.U16(body + 12)),
                                static_cast<uint16_t>(bits),
                                0,
                                0};
        }
        // A chunk at 12 with size 5 has its body at 20 and its successor at 26, not 25.
        chunk = body + size + (size & 1);
    }
    throw Refused(layout ? kNoDataChunk : kNoFormatChunk);
}
