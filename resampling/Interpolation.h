// One output frame of the linear interpolation between two neighbouring input frames:
// round((1 - t) x from + t x to) for the left and the right sample, evaluated in the 80-bit
// extended format and rounded half to even, which is what the output must hold to the last bit.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "platform/FloatingPoint.h"

// (1 - t) x a + t x b in the extended format: the definition both paths round from.
inline Extended ExtendedMix(double t, Extended a, Extended b) {
    return (1 - static_cast<Extended>(t)) * a + static_cast<Extended>(t) * b;
}

inline int16_t InterpolateExtended(double t, int16_t from, int16_t to) {
    return static_cast<int16_t>(std::lrint(ExtendedMix(t, from, to)));
}

// Whether t is a multiple of 2^-36: then every step below is exact, in double and in extended.
inline bool HasShortFraction(double t) {
    const double scaled = t * 0x1p36;
    return scaled == static_cast<double>(static_cast<int64_t>(scaled));
}

struct StereoSample {
    int16_t left;
    int16_t right;
};

// The same result as InterpolateExtended for both channels at once, mostly without the x87 unit.
// u below lies within 2^-36 of the exact value v = from + t (to - from), and the extended result
// within 2^-46 of v; so wherever u is farther than 2^-30 from the middle between two integers,
// all of them round to the same integer. With a short fraction u is v itself. Only near-ties of
// long fractions take the extended path.
inline StereoSample Interpolate(double t, bool shortFraction, StereoSample from, StereoSample to) {
    const __m128d start = _mm_set_pd(from.right, from.left);
    const __m128d rise = _mm_set_pd(to.right - from.right, to.left - from.left);
    const __m128d u = _mm_add_pd(start, _mm_mul_pd(_mm_set1_pd(t), rise));
    // Adding and taking away 1.5 x 2^52 rounds half to even (in the default rounding mode): the
    // sum lies where the doubles are the integers, for u of either sign.
    const __m128d magic = _mm_set1_pd(0x1.8p52);
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(u, magic), magic);
    if (!shortFraction) {
        const __m128d offHalf = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(u, rounded));
        const __m128d nearTie =
            _mm_cmple_pd(_mm_sub_pd(_mm_set1_pd(0.5), offHalf), _mm_set1_pd(0x1p-30));
        if (_mm_movemask_pd(nearTie) != 0)
            return {InterpolateExtended(t, from.left, to.left),
                    InterpolateExtended(t, from.right, to.right)};
    }
    const __m128i whole = _mm_cvtpd_epi32(rounded);
    return {static_cast<int16_t>(_mm_cvtsi128_si32(whole)),
            static_cast<int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)))};
}
