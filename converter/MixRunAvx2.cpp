// Four frames a loop in AVX2, compiled for AVX2 in this function alone (so that nothing shared
// with the other forms is), the arithmetic as in the SSE2 form: each frame's pair gathered from
// the frames held, u = a + t x (b - a) in doubles rounded half to even by the conversion, a frame
// with a lane near a tie made again one at a time.
#include <immintrin.h>

#include "converter/InterpolationRun.h"
#include "converter/MixRun.h"
#include "converter/SampleMix.h"

namespace {

constexpr int kFrames = 4;  // output frames a loop

// The stereo frames at `frame` (64-bit lanes, 0 to 7) of the eight in `low` and `high`, each
// as its left and right.
__attribute__((target("avx2"))) __m256i PickStereo(__m256i low, __m256i high, __m256i frame) {
    // Lanes 2k and 2k + 1 of either half, where the permutation takes the index modulo 8.
    const __m256i twice = _mm256_slli_epi64(frame, 1);
    const __m256i lanes = _mm256_or_si256(
        twice, _mm256_slli_epi64(_mm256_add_epi64(twice, _mm256_set1_epi64x(1)), 32));
    const __m256i inHigh = _mm256_cmpgt_epi64(frame, _mm256_set1_epi64x(3));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, lanes),
                              _mm256_permutevar8x32_epi32(high, lanes), inHigh);
}

}  // namespace

__attribute__((target("avx2"))) void MixRunAvx2(const MixRun& run) {
    const __m256d nearHalf = _mm256_set1_pd(0.5 - TieMargin(run.bits));
    const __m256d noSign = _mm256_set1_pd(-0.0);
    const __m128i shift = _mm_cvtsi32_si128(32 - run.bits);
    const __m256d shortScale = _mm256_set1_pd(ShortFractionScale(run.bits));
    const __m256d start = _mm256_set1_pd(run.position);
    const __m256d step = _mm256_set1_pd(run.step);
    const __m256d first = _mm256_set1_pd(static_cast<double>(run.firstFrame));
    // Locals, which the stores to the output cannot alias.
    const auto* const frames = run.frames;
    const int64_t count = run.count, heldFrames = run.heldFrames;
    int32_t* const out = run.out;
    __m256d steps = _mm256_setr_pd(1, 2, 3, 4);  // j + 1 to j + 4
    const __m256d moreSteps = _mm256_set1_pd(kFrames);
    const bool stereo = run.channels == 2;
    const bool exact = AllFractionsShort(run);
    // Steps of at most 2 keep the pairs of four frames within 8 frames of the first's.
    const bool narrowSteps = run.step <= 2;
    int64_t j = 0;
    for (; j + kFrames <= count; j += kFrames) {
        // The positions relative to the first frame held: exact, as the positions are.
        const __m256d at = _mm256_sub_pd(_mm256_add_pd(start, _mm256_mul_pd(steps, step)), first);
        steps = _mm256_add_pd(steps, moreSteps);
        const __m128i n = _mm256_cvttpd_epi32(at);
        const __m256d t = _mm256_sub_pd(at, _mm256_cvtepi32_pd(n));
        // Pairs within reach of the frames loaded from the first's, and the load within the
        // frames held: picked from them, else gathered.
        const int base = _mm_cvtsi128_si32(n);
        const bool windowed = narrowSteps && base + 8 <= heldFrames;
        const __m128i relative = _mm_sub_epi32(n, _mm_set1_epi32(base));
        int ties;
        if (stereo) {
            // Frame i's pair: its left and right as 64-bit lane i.
            __m256i froms, tos;
            if (windowed) {
                const __m256i low =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * base));
                const __m256i high =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * base + 8));
                froms = PickStereo(low, high, _mm256_cvtepi32_epi64(relative));
                tos = PickStereo(
                    low, high,
                    _mm256_add_epi64(_mm256_cvtepi32_epi64(relative), _mm256_set1_epi64x(1)));
            } else {
                froms = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(frames), n, 8);
                tos = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(frames + 2), n, 8);
            }
            const __m256d t01 = _mm256_permute4x64_pd(t, 0x50);
            const __m256d t23 = _mm256_permute4x64_pd(t, 0xFA);
            const __m256d a01 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(froms));
            const __m256d a23 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(froms, 1));
            const __m256d b01 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(tos));
            const __m256d b23 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(tos, 1));
            const __m256d u01 = _mm256_add_pd(a01, _mm256_mul_pd(t01, _mm256_sub_pd(b01, a01)));
            const __m256d u23 = _mm256_add_pd(a23, _mm256_mul_pd(t23, _mm256_sub_pd(b23, a23)));
            const __m128i whole01 = _mm256_cvtpd_epi32(u01);
            const __m128i whole23 = _mm256_cvtpd_epi32(u23);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j),
                                _mm256_sll_epi32(_mm256_setr_m128i(whole01, whole23), shift));
            ties = _mm256_movemask_pd(_mm256_cmp_pd(
                       _mm256_andnot_pd(noSign, _mm256_sub_pd(u01, _mm256_cvtepi32_pd(whole01))),
                       nearHalf, _CMP_GE_OQ)) |
                   _mm256_movemask_pd(_mm256_cmp_pd(
                       _mm256_andnot_pd(noSign, _mm256_sub_pd(u23, _mm256_cvtepi32_pd(whole23))),
                       nearHalf, _CMP_GE_OQ))
                       << 4;
        } else {
            __m128i froms, tos;
            if (windowed) {
                const __m256i loaded =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + base));
                froms = _mm256_castsi256_si128(
                    _mm256_permutevar8x32_epi32(loaded, _mm256_zextsi128_si256(relative)));
                tos = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                    loaded, _mm256_zextsi128_si256(_mm_add_epi32(relative, _mm_set1_epi32(1)))));
            } else {
                froms = _mm_i32gather_epi32(frames, n, 4);
                tos = _mm_i32gather_epi32(frames + 1, n, 4);
            }
            const __m256d a = _mm256_cvtepi32_pd(froms);
            const __m256d b = _mm256_cvtepi32_pd(tos);
            const __m256d u = _mm256_add_pd(a, _mm256_mul_pd(t, _mm256_sub_pd(b, a)));
            const __m128i whole = _mm256_cvtpd_epi32(u);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_sll_epi32(whole, shift));
            ties = _mm256_movemask_pd(
                _mm256_cmp_pd(_mm256_andnot_pd(noSign, _mm256_sub_pd(u, _mm256_cvtepi32_pd(whole))),
                              nearHalf, _CMP_GE_OQ));
        }
        // The run's own test first: a tie's branch would be mispredicted at every turn.
        if (!exact && ties != 0) [[unlikely]] {
            const __m256d scaled = _mm256_mul_pd(t, shortScale);
            const auto longFractions = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(
                scaled, _mm256_round_pd(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                _CMP_NEQ_UQ)));
            const unsigned longTies =
                stereo ? NearTiesOfLongFractions(static_cast<unsigned>(ties), longFractions)
                       : static_cast<unsigned>(ties) & longFractions;
            if (longTies != 0) MixNearTiesAgain(run, j, longTies);
        }
    }
    MixRunFrames(run, j, run.count);
}
