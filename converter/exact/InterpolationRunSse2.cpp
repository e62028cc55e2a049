// Two frames a loop in SSE2, each as Interpolate does it: u = from + t x rise in doubles, rounded
// half to even by the conversion (the default rounding mode), with the same near-tie test; a frame
// with a near-tie in either channel is made again one at a time, where a long fraction takes the
// extended evaluation.
#include <emmintrin.h>

#include "converter/exact/InterpolationRun.h"
#include "resampling/NearTies.h"

namespace {

// One input pair (8 bytes) as four 32-bit integers: from.left, from.right, to.left, to.right.
__m128i PairAt(const uint8_t* frames, int index) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames + 4 * index));
    return _mm_srai_epi32(_mm_unpacklo_epi16(pair, pair), 16);
}

// The rounded frame for one pair at fraction t (in both halves); sets tie where a channel is
// within 2^-30 of a half.
__m128i Mix(__m128i pair, __m128d t, __m128d& tie) {
    const __m128d from = _mm_cvtepi32_pd(pair);
    const __m128d rise = _mm_sub_pd(_mm_cvtepi32_pd(_mm_srli_si128(pair, 8)), from);
    const __m128d u = _mm_add_pd(from, _mm_mul_pd(t, rise));
    const __m128i whole = _mm_cvtpd_epi32(u);
    const __m128d offHalf = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(u, _mm_cvtepi32_pd(whole)));
    tie = _mm_cmpge_pd(offHalf, _mm_set1_pd(0.5 - 0x1p-30));
    return whole;
}

}  // namespace

void InterpolateRunSse2(const FrameRun& run) {
    const uint8_t* const frames = run.frames;
    uint8_t* const out = run.out;
    const __m128i first = _mm_set1_epi32(static_cast<int>(run.firstFrame));
    const __m128d twoSteps = _mm_set1_pd(2 * run.step);
    __m128d position = _mm_set_pd(run.position + 2 * run.step, run.position + run.step);
    int64_t j = 0;
    for (; j + 2 <= run.count; j += 2) {
        const __m128i n = _mm_cvttpd_epi32(position);
        const __m128d t = _mm_sub_pd(position, _mm_cvtepi32_pd(n));
        const __m128i index = _mm_sub_epi32(n, first);
        __m128d tie0, tie1;
        const __m128i whole0 =
            Mix(PairAt(frames, _mm_cvtsi128_si32(index)), _mm_unpacklo_pd(t, t), tie0);
        const __m128i whole1 = Mix(PairAt(frames, _mm_cvtsi128_si32(_mm_srli_si128(index, 4))),
                                   _mm_unpackhi_pd(t, t), tie1);
        const __m128i both = _mm_unpacklo_epi64(whole0, whole1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * j), _mm_packs_epi32(both, both));
        // A short fraction (a multiple of 2^-36) makes u exact, ties included. Adding and taking
        // away 2^52 rounds the scaled fraction, which lies below 2^36, to an integer. (Testing
        // this only where a tie is near costs more in missed branches than it saves.)
        const __m128d scaled = _mm_mul_pd(t, _mm_set1_pd(0x1p36));
        const __m128d magic = _mm_set1_pd(0x1p52);
        const unsigned ties = NearTiesOfLongFractions(
            static_cast<unsigned>(_mm_movemask_pd(tie0) | _mm_movemask_pd(tie1) << 2),
            static_cast<unsigned>(_mm_movemask_pd(
                _mm_cmpneq_pd(scaled, _mm_sub_pd(_mm_add_pd(scaled, magic), magic)))));
        if (ties != 0) [[unlikely]] {
            if ((ties & 1) != 0) InterpolateRunFrames(run, j, j + 1);
            if ((ties & 4) != 0) InterpolateRunFrames(run, j + 1, j + 2);
        }
        position = _mm_add_pd(position, twoSteps);
    }
    InterpolateRunFrames(run, j, run.count);
}
