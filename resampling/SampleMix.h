// One sample of the general path's linear interpolation, ExtendedMix as the exact path evaluates
// it, and its conversion to the target's sample type: integers rounded half to even and clipped
// to their range, never wrapped.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/FloatingPoint.h"
#include "resampling/Interpolation.h"

// An integer of `bits` bits as libsndfile takes integers: at full 32-bit scale.
inline int32_t FullScale(int32_t sample, int bits) {
    return static_cast<int32_t>(static_cast<uint32_t>(sample) << (32 - bits));
}

// value rounded half to even and clipped to the integers of `bits` bits; NaN gives 0.
inline int32_t ClippedInteger(Extended value, int bits) {
    // Exact as an integer for every width up to 32 bits; ldexp per sample was a third of a lossy
    // source's conversion into PCM.
    const auto highest = static_cast<Extended>((int64_t{1} << (bits - 1)) - 1);
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::lrint(std::clamp(value, -highest - 1, highest)));
}

// round(ExtendedMix(t, a, b)) for integers a, b of at most `bits` bits (tieMargin =
// TieMargin(bits)), mostly in double arithmetic. b - a is exact in double (|b - a| < 2^33); u,
// the double evaluation, lies within 2^(bits-52) of the exact v = a + t (b - a), and the extended
// result within 2^(bits-62). So wherever u is farther than 2^(bits-48) from the middle between
// two integers, all three round to the same integer; only near-ties take the extended path.
inline double TieMargin(int bits) { return std::ldexp(1.0, bits - 48); }

// t x ShortFractionScale(bits) is a whole number where t is a short fraction, one below.
inline double ShortFractionScale(int bits) { return std::ldexp(1.0, 51 - bits); }

// Where t is a multiple of 2^(bits-51), u is v itself (t (b - a) has at most 52 significant bits,
// a + t (b - a) at most 50) and so is the extended result: no tie needs the extended path, and a
// margin below zero says so. Ratios such as 1.25 make such t, and exact ties among them, common.
// Made once per conversion: the scalings are powers of two, exact.
class TieMargins {
public:
    explicit TieMargins(int bits)
        : shortScale_(ShortFractionScale(bits)), margin_(TieMargin(bits)) {}

    double At(double t) const {
        const double scaled = t * shortScale_;
        return scaled == static_cast<double>(static_cast<int64_t>(scaled)) ? -1 : margin_;
    }

private:
    double shortScale_;
    double margin_;
};

inline int32_t RoundedIntegerMix(double t, int32_t a, int32_t b, double tieMargin) {
    const double u = a + t * (static_cast<double>(b) - a);
    // Adding and taking away 1.5 x 2^52 rounds half to even (|u| < 2^51, default rounding).
    const double rounded = (u + 0x1.8p52) - 0x1.8p52;
    if (0.5 - std::fabs(u - rounded) > tieMargin) return static_cast<int32_t>(rounded);
    return static_cast<int32_t>(std::lrint(ExtendedMix(t, a, b)));
}

// RoundedIntegerMix for the two channels of a stereo frame at once, in SSE2 registers: the same
// operations in the same order, so the same bounds hold; a near-tie in either channel takes the
// scalar path for both.
inline void RoundedIntegerMixPair(double t, const int32_t* from, const int32_t* to,
                                  double tieMargin, int32_t* out) {
    const __m128d a = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
    const __m128d b = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(to)));
    const __m128d u = _mm_add_pd(a, _mm_mul_pd(_mm_set1_pd(t), _mm_sub_pd(b, a)));
    const __m128d magic = _mm_set1_pd(0x1.8p52);
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(u, magic), magic);
    if (tieMargin >= 0) {
        const __m128d off = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(u, rounded));
        const __m128d nearTie =
            _mm_cmple_pd(_mm_sub_pd(_mm_set1_pd(0.5), off), _mm_set1_pd(tieMargin));
        if (_mm_movemask_pd(nearTie) != 0) {
            out[0] = RoundedIntegerMix(t, from[0], to[0], tieMargin);
            out[1] = RoundedIntegerMix(t, from[1], to[1], tieMargin);
            return;
        }
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvtpd_epi32(rounded));
}

// One frame of one or two channels whose integers go into integers of the same width: `from` is
// the frame before the position, the next follows it; the output is at full scale.
inline void MixSameWidth(int channels, double t, const int32_t* from, double tieMargin, int bits,
                         int32_t* out) {
    const int32_t* to = from + channels;
    if (channels == 2) {
        RoundedIntegerMixPair(t, from, to, tieMargin, out);
        out[1] = FullScale(out[1], bits);
    } else {
        out[0] = RoundedIntegerMix(t, from[0], to[0], tieMargin);
    }
    out[0] = FullScale(out[0], bits);
}
