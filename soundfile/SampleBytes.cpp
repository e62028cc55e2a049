/*
 * Converts between the raw bytes of plain sample data and integers, floats or doubles.
 * SampleBytesOf picks the layout from a format code, and Unpack and Pack then switch on its kind.
 * Integers of every width sit with their sign at bit 31, so narrower ones have zeros below them
 * until `down` shifts them into their own range. For 24-bit data the vector functions do groups of
 * four and return how far they came, and the plain loops go on from there.
 */
#include "soundfile/SampleBytes.h"

#include <immintrin.h>
#include <sndfile.h>

#include <cstring>

namespace {

// Copies through memcpy because a sample can start at any address: 24-bit ones are loaded as four
// bytes from offset 3 * i, which is mostly not a multiple of 4.
template <typename Word>
Word Load(const uint8_t* at, bool swapped) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    if (!swapped) return word;
    if constexpr (sizeof(Word) == 2)
        return __builtin_bswap16(word);
    else if constexpr (sizeof(Word) == 4)
        return __builtin_bswap32(word);
    else
        return __builtin_bswap64(word);
}

// For 16-bit and 32-bit words: the swap of any other size goes through 32 bits, which would cut a
// 64-bit word in half.
template <typename Word>
void Store(Word word, bool swapped, uint8_t* at) {
    if (swapped) {
        if constexpr (sizeof(Word) == 2)
            word = __builtin_bswap16(word);
        else
            word = __builtin_bswap32(word);
    }
    std::memcpy(at, &word, sizeof word);
}

// Left shifts are done on unsigned bits and the result is turned signed here, so that the right
// shift by `down` after it copies the sign into the freed bits.
int32_t Signed(uint32_t bits) { return static_cast<int32_t>(bits); }

// Four 24-bit samples from 16 bytes, each into the top three bytes of a 32-bit lane, lowest byte
// first (or, swapped, highest first), then shifted down: the plain loops' values. Returns the
// samples done, a multiple of 4; reads 4 bytes past the last of them.
__attribute__((target("ssse3"))) int64_t Unpack24Ssse3(const uint8_t* from, int64_t samples,
                                                       bool swapped, int down, int32_t* into) {
    // An index of -1 puts a zero into the lane's lowest byte. Stored bytes 01 02 03 become 00 01
    // 02 03 in memory, the value 0x03020100; swapped, the bytes 03 02 01 give the same value.
    const __m128i order = swapped
                              ? _mm_setr_epi8(-1, 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9)
                              : _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128i shift = _mm_cvtsi32_si128(down);
    int64_t i = 0;
    // Ten samples run twice and return 8, leaving two to the plain loop.
    for (; i + 4 <= samples; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i),
                         _mm_sra_epi32(_mm_shuffle_epi8(bytes, order), shift));
    }
    return i;
}

// The top three bytes of four samples into 12 bytes, lowest first (or, swapped, highest first);
// returns the samples done, a multiple of 4.
__attribute__((target("ssse3"))) int64_t Pack24Ssse3(const int32_t* from, int64_t samples,
                                                     bool swapped, uint8_t* into) {
    // Bytes 0, 4, 8 and 12, the lowest of each sample, are named nowhere and so drop out. The four
    // -1 entries fill the unused end with zeros.
    const __m128i order =
        swapped ? _mm_setr_epi8(3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, -1, -1, -1, -1)
                : _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    int64_t i = 0;
    for (; i + 4 <= samples; i += 4, into += 12) {
        const __m128i packed =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), order);
        // Twelve bytes go out as eight and four: a 16-byte store would run past the end of a
        // buffer sized exactly for its samples, as PieceWriter's is.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(into), packed);
        const auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        std::memcpy(into + 8, &high, 4);
    }
    return i;
}

// The processor is asked once; the language runs a local static's initialisation a single time
// even when several threads arrive together.
bool ProcessorHasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}

// Floats and doubles are read as libsndfile reads them from their own kind: the bytes as they
// are, in this processor's order.
template <typename Word, typename Value>
void UnpackWords(const uint8_t* from, int64_t samples, bool swapped, Value* into) {
    // The swap works on an integer word and the bits are then copied, not converted: on a
    // little-endian processor the swapped bytes 3F 80 00 00 become 0x3F800000, which is 1.0.
    for (int64_t i = 0; i < samples; ++i) {
        const Word word = Load<Word>(from + i * static_cast<int64_t>(sizeof word), swapped);
        std::memcpy(into + i, &word, sizeof word);
    }
}

}  // namespace

// SoundFile divides byte counts by this times the channels, so it must not be 0; the last return
// covers a value outside the enum.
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

void SampleBytes::Unpack(const uint8_t* from, int64_t samples, int32_t* into, int down) const {
    switch (kind) {
        case Kind::kUnsigned8:  // 128 is silence: (byte - 128) << 24
            // Byte 0 becomes 0x80000000 and byte 255 becomes 0x7F000000; with `down` at 24 these
            // are -128 and 127.
            for (int64_t i = 0; i < samples; ++i) into[i] = Signed((from[i] ^ 0x80u) << 24) >> down;
            return;
        case Kind::kSigned8:
            for (int64_t i = 0; i < samples; ++i) into[i] = Signed(uint32_t{from[i]} << 24) >> down;
            return;
        case Kind::kInteger16:
            // The stored value 0x8000 becomes 0x80000000, and with `down` at 16 it is -32768.
            for (int64_t i = 0; i < samples; ++i)
                into[i] = Signed(uint32_t{Load<uint16_t>(from + 2 * i, swapped)} << 16) >> down;
            return;
        case Kind::kInteger24: {
            // In the loops below, the fourth byte belongs to the next sample. Swapped, it lands
            // lowest and the mask clears it; unswapped, it lands on top and the shift by 8 pushes
            // it out.
            int64_t i = vectors && ProcessorHasSsse3()
                            ? Unpack24Ssse3(from, samples, swapped, down, into)
                            : 0;
            // Four bytes at a time (hence kReadPast), the fourth dropped.
            if (swapped)
                for (; i < samples; ++i)
                    into[i] = Signed(Load<uint32_t>(from + 3 * i, true) & 0xFFFFFF00u) >> down;
            else
                for (; i < samples; ++i)
                    into[i] = Signed(Load<uint32_t>(from + 3 * i, false) << 8) >> down;
            return;
        }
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
    // For another kind `into` stays untouched and nothing is reported, so the caller must have
    // checked the kind.
    if (kind == Kind::kFloat) UnpackWords<uint32_t>(from, samples, swapped, into);
}

void SampleBytes::Unpack(const uint8_t* from, int64_t samples, double* into) const {
    if (kind == Kind::kDouble) UnpackWords<uint64_t>(from, samples, swapped, into);
}

// Narrower kinds keep the top bits and drop the rest without rounding or dither: 0x12345678 is
// stored as 0x1234 in 16 bits. Samples must therefore come at full scale, not in their own range.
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
        case Kind::kInteger24: {
            int64_t i =
                vectors && ProcessorHasSsse3() ? Pack24Ssse3(from, samples, swapped, into) : 0;
            for (; i < samples; ++i) {
                const auto word = static_cast<uint32_t>(from[i]);
                uint8_t* const at = into + 3 * i;
                // 0x12345678 is stored as 56 34 12, or swapped as 12 34 56; the 78 is dropped.
                at[swapped ? 2 : 0] = static_cast<uint8_t>(word >> 8);
                at[1] = static_cast<uint8_t>(word >> 16);
                at[swapped ? 0 : 2] = static_cast<uint8_t>(word >> 24);
            }
            return;
        }
        case Kind::kInteger32:
            for (int64_t i = 0; i < samples; ++i)
                Store(static_cast<uint32_t>(from[i]), swapped, into + 4 * i);
            return;
        case Kind::kFloat:
        case Kind::kDouble:
            return;  // floats are written by libsndfile, which also keeps their peaks
    }
}

// The code's own byte order bits are masked away, since needsEndSwap already relates the file's
// order to the processor's. Single bytes have no order, so the 8-bit kinds ignore it.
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
    // These containers can also hold codecs such as ADPCM, whose samples have no bytes of their
    // own; they end in the default.
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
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
        default:
            return std::nullopt;
    }
}
