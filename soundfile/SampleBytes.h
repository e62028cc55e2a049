// How the samples of a plain PCM or float file lie in its data, byte for byte: width, sign of the
// 8-bit ones, byte order. Unpacks those bytes into the values libsndfile's reads of the file give
// (integers at full 32-bit scale, floats, doubles) and packs full-scale integers as its integer
// writes would, so that plain data can be read and written in large blocks without its
// per-sample conversions. Which files qualify is said here; the reading and writing are others'.
#pragma once

#include <cstdint>
#include <optional>

struct SampleBytes {
    enum class Kind { kUnsigned8, kSigned8, kInteger16, kInteger24, kInteger32, kFloat, kDouble };
    Kind kind;
    bool swapped;  // stored in the other byte order than this processor's
    // 24-bit samples in SSSE3 shuffles where the processor has them; false: the plain loops,
    // which every x86-64 runs. Either gives the same.
    bool vectors = true;

    int width() const;  // bytes per sample
    bool integers() const { return kind != Kind::kFloat && kind != Kind::kDouble; }

    // Unpacking may read up to 4 bytes past the last sample's: `from` must have them.
    static constexpr int kReadPast = 4;

    // Integers shifted down by `down` bits (arithmetically): 32 - bits gives their own range.
    void Unpack(const uint8_t* from, int64_t samples, int32_t* into, int down = 0) const;
    void Unpack(const uint8_t* from, int64_t samples, float* into) const;
    void Unpack(const uint8_t* from, int64_t samples, double* into) const;
    // For the integer kinds only.
    void Pack(const int32_t* from, int64_t samples, uint8_t* into) const;
};

// For a file that libsndfile opened with this SF_FORMAT_* code, where its raw data needs the
// other byte order (SFC_RAW_DATA_NEEDS_ENDSWAP): none where the container or the encoding is not
// stored sample by sample.
std::optional<SampleBytes> SampleBytesOf(int sndfileFormat, bool needsEndSwap);
