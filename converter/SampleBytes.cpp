/*
 * Turns the raw sample bytes of uncompressed files into numbers and integers back into bytes.
 * SampleBytesOf decides from the libsndfile format whether the bytes can be handled directly, and
 * in which layout; Unpack and Pack then follow that layout. Integers of every width pass through
 * 32-bit words with the sample's top bit at bit 31, so one buffer type serves them all. Floats and
 * doubles are unpacked only.
 */
#include "converter/SampleBytes.h"

#include <sndfile.h>

#include <cstring>

namespace {

template <typename Word>
Word Load(const uint8_t* at, bool swapped) {
    Word word;
    // Copied rather than dereferenced, since a sample may start at an odd address, as 24-bit ones
    // do at 3 x i.
    std::memcpy(&word, at, sizeof word);
    if (!swapped) return word;
    if constexpr (sizeof(Word) == 2)
        return __builtin_bswap16(word);
    else if constexpr (sizeof(Word) == 4)
        return __builtin_bswap32(word);
    else
        return __builtin_bswap64(word);
}

template <typename Word>
void Store(Word word, bool swapped, uint8_t* at) {
    if (swapped) {
        // Only 2-byte and 4-byte words fit here: the other branch swaps 32 bits and would cut a
        // wider word.
        if constexpr (sizeof(Word) == 2)
            word = __builtin_bswap16(word);
        else
            word = __builtin_bswap32(word);
    }
    std::memcpy(at, &word, sizeof word);
}

// Makes the word signed before the callers shift it right, so that the shift copies the sign
// instead of bringing in zeros.
int32_t Signed(uint32_t bits) { return static_cast<int32_t>(bits); }

// The top three bytes of each, lowest first: four samples as one 8-byte and one 4-byte store.
void PackLittle24(const int32_t* from, int64_t samples, uint8_t* into) {
    int64_t i = 0;
    for (; i + 4 <= samples; i += 4, into += 12) {
        const uint64_t s0 = static_cast<uint32_t>(from[i]) >> 8;
        const uint64_t s1 = static_cast<uint32_t>(from[i + 1]) >> 8;
        const uint64_t s2 = static_cast<uint32_t>(from[i + 2]) >> 8;
        const uint32_t s3 = static_cast<uint32_t>(from[i + 3]) >> 8;
        // From bit 0 up: three bytes of s0, three of s1 and the lower two of s2, whose top byte
        // falls off the end at bit 64. The next word starts with that byte (s2 >> 16), followed by
        // s3. The copies below give file order because the processor stores the lowest byte first.
        const uint64_t low = s0 | s1 << 24 | s2 << 48;
        const uint32_t high = static_cast<uint32_t>(s2 >> 16) | s3 << 8;
        std::memcpy(into, &low, 8);
        std::memcpy(into + 8, &high, 4);
    }
    // The last one to three samples go byte by byte, so nothing is written past 3 x samples bytes.
    for (; i < samples; ++i, into += 3) {
        const auto word = static_cast<uint32_t>(from[i]);
        into[0] = static_cast<uint8_t>(word >> 8);
        into[1] = static_cast<uint8_t>(word >> 16);
        into[2] = static_cast<uint8_t>(word >> 24);
    }
}

// Floats and doubles are read as libsndfile reads them from their own kind: the bytes as they
// are, in this processor's order.
template <typename Word, typename Value>
void UnpackWords(const uint8_t* from, int64_t samples, bool swapped, Value* into) {
    for (int64_t i = 0; i < samples; ++i) {
        const Word word = Load<Word>(from + i * static_cast<int64_t>(sizeof word), swapped);
        // Copies the bit pattern without converting the value, so Word and Value must have the
        // same size.
        std::memcpy(into + i, &word, sizeof word);
    }
}

}  // namespace

int SampleBytes::width() const {
    switch (kind) {
        case Kind::kUnsigned8:
        case Kind::kSigned8:
            return 1;
        case Kind::kInteger16:
            return 2;
        case Kind::kInteger24:
            return 3;
        case Kind::kInteger32:
        case Kind::kFloat:
            return 4;
        case Kind::kDouble:
            return 8;
    }
    return 1;
}

// Shifts each sample to the top of the word, then down by `down` bits with its sign kept. The
// 16-bit sample 0x1234 becomes 0x12340000 with down = 0, and 0x1234 again with down = 16. `down`
// must lie between 0 and 31.
void SampleBytes::Unpack(const uint8_t* from, int64_t samples, int32_t* into, int down) const {
    switch (kind) {
        // Flipping the top bit subtracts 128 modulo 256: byte 0x80 gives 0, 0x00 the lowest value
        // and 0xFF gives 0x7F000000.
        case Kind::kUnsigned8:  // 128 is silence: (byte - 128) << 24
            for (int64_t i = 0; i < samples; ++i) into[i] = Signed((from[i] ^ 0x80u) << 24) >> down;
            return;
        case Kind::kSigned8:
            for (int64_t i = 0; i < samples; ++i) into[i] = Signed(uint32_t{from[i]} << 24) >> down;
            return;
        case Kind::kInteger16:
            for (int64_t i = 0; i < samples; ++i)
                into[i] = Signed(uint32_t{Load<uint16_t>(from + 2 * i, swapped)} << 16) >> down;
            return;
        // The stray byte lands at the bottom when swapped, where the mask clears it, and at the
        // top otherwise, where the shift by 8 pushes it out. Bytes 12 34 56 swapped load as
        // 0x123456xx and become 0x12345600.
        case Kind::kInteger24:
            // Four bytes at a time (hence kReadPast), the fourth dropped.
            if (swapped)
                for (int64_t i = 0; i < samples; ++i)
                    into[i] = Signed(Load<uint32_t>(from + 3 * i, true) & 0xFFFFFF00u) >> down;
            else
                for (int64_t i = 0; i < samples; ++i)
                    into[i] = Signed(Load<uint32_t>(from + 3 * i, false) << 8) >> down;
            return;
        case Kind::kInteger32:
            for (int64_t i = 0; i < samples; ++i)
                into[i] = Signed(Load<uint32_t>(from + 4 * i, swapped)) >> down;
            return;
        case Kind::kFloat:
        case Kind::kDouble:
            return;  // integers are unpacked from integers only
    }
}

void SampleBytes::Unpack(const uint8_t* from, int64_t samples, float* into) const {
    // For any other kind nothing is written and the buffer keeps what it held.
    if (kind == Kind::kFloat) UnpackWords<uint32_t>(from, samples, swapped, into);
}

void SampleBytes::Unpack(const uint8_t* from, int64_t samples, double* into) const {
    if (kind == Kind::kDouble) UnpackWords<uint64_t>(from, samples, swapped, into);
}

// Keeps the top bytes of each full-scale word and cuts the rest without rounding, so a caller has
// to round to the target's width beforehand. It undoes the integer Unpack with down = 0.
void SampleBytes::Pack(const int32_t* from, int64_t samples, uint8_t* into) const {
    switch (kind) {
        case Kind::kUnsigned8:
            for (int64_t i = 0; i < samples; ++i)
                into[i] = static_cast<uint8_t>((static_cast<uint32_t>(from[i]) >> 24) ^ 0x80u);
            return;
        case Kind::kSigned8:
            for (int64_t i = 0; i < samples; ++i)
                into[i] = static_cast<uint8_t>(static_cast<uint32_t>(from[i]) >> 24);
            return;
        case Kind::kInteger16:
            for (int64_t i = 0; i < samples; ++i)
                Store(static_cast<uint16_t>(static_cast<uint32_t>(from[i]) >> 16), swapped,
                      into + 2 * i);
            return;
        case Kind::kInteger24:
            if (!swapped) return PackLittle24(from, samples, into);
            // Highest byte first: 0x12345600 is written as 12 34 56.
            for (int64_t i = 0; i < samples; ++i) {
                const auto word = static_cast<uint32_t>(from[i]);
                uint8_t* const at = into + 3 * i;
                at[swapped ? 2 : 0] = static_cast<uint8_t>(word >> 8);
                at[1] = static_cast<uint8_t>(word >> 16);
                at[swapped ? 0 : 2] = static_cast<uint8_t>(word >> 24);
            }
            return;
        case Kind::kInteger32:
            for (int64_t i = 0; i < samples; ++i)
                Store(static_cast<uint32_t>(from[i]), swapped, into + 4 * i);
            return;
        case Kind::kFloat:
        case Kind::kDouble:
            return;  // floats are written by libsndfile, which also keeps their peaks
    }
}

std::optional<SampleBytes> SampleBytesOf(int sndfileFormat, bool needsEndSwap) {
    switch (sndfileFormat & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_W64:
        case SF_FORMAT_RF64:
        case SF_FORMAT_CAF:
            break;
        default:  // some other containers pack or compress PCM in blocks of their own
            return std::nullopt;
    }
    using K = SampleBytes::Kind;
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
        // A single byte has no order, so needsEndSwap is ignored for both 8-bit kinds.
        case SF_FORMAT_PCM_U8:
            return SampleBytes{K::kUnsigned8, false};
        case SF_FORMAT_PCM_S8:
            return SampleBytes{K::kSigned8, false};
        case SF_FORMAT_PCM_16:
            return SampleBytes{K::kInteger16, needsEndSwap};
        case SF_FORMAT_PCM_24:
            return SampleBytes{K::kInteger24, needsEndSwap};
        case SF_FORMAT_PCM_32:
            return SampleBytes{K::kInteger32, needsEndSwap};
        case SF_FORMAT_FLOAT:
            return SampleBytes{K::kFloat, needsEndSwap};
        case SF_FORMAT_DOUBLE:
            return SampleBytes{K::kDouble, needsEndSwap};
        // These containers can also hold compressed encodings such as A-law, which have no plain
        // layout to unpack.
        default:
            return std::nullopt;
    }
}
