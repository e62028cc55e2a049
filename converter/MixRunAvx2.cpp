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

}  // namespace

__attribute__((target("avx2"))) void MixRunAvx2(const MixRun& run) {
    const __m256d nearHalf = _mm256_set1_pd(0.5 - TieMargin(run.bits));
    const __m256d noSign = _mm256_set1_pd(-0.0);
    const __m128i shift = _mm_cvtsi32_si128(32 - run.bits);
    const __m256d shortScale = _mm256_set1_pd(ShortFractionScale(run.bits));
    const __m256d start = _mm256_set1_pd(run.position);
    const __m256d step = _mm256_set1_pd(run.step);
    const __m256d first = _mm256_set1_pd(static_cast<double>(run.firstFrame));
    const auto* const frames = run.frames;
    __m256d steps = _mm256_setr_pd(1, 2, 3, 4);  // j + 1 to j + 4
    const __m256d moreSteps = _mm256_set1_pd(kFrames);
    const bool stereo = run.channels == 2;
    int64_t j = 0;
    for (; j + kFrames <= run.count; j += kFrames) {
        // The positions relative to the first frame held: exact, as the positions are.
        const __m256d at = _mm256_sub_pd(_mm256_add_pd(start, _mm256_mul_pd(steps, step)), first);
        steps = _mm256_add_pd(steps, moreSteps);
        const __m128i n = _mm256_cvttpd_epi32(at);
        const __m256d t = _mm256_sub_pd(at, _mm256_cvtepi32_pd(n));
        int ties;
        if (stereo) {
            // Frame i's pair: its left and right as 64-bit lane i of each gather.
            const __m256i froms =
                _mm256_i32gather_epi64(reinterpret_cast<const long long*>(frames), n, 8);
            const __m256i tos =
                _mm256_i32gather_epi64(reinterpret_cast<const long long*>(frames + 2), n, 8);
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
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(run.out + 2 * j),
                                _mm256_sll_epi32(_mm256_setr_m128i(whole01, whole23), shift));
            ties = _mm256_movemask_pd(_mm256_cmp_pd(
                       _mm256_andnot_pd(noSign, _mm256_sub_pd(u01, _mm256_cvtepi32_pd(whole01))),
                       nearHalf, _CMP_GE_OQ)) |
                   _mm256_movemask_pd(_mm256_cmp_pd(
                       _mm256_andnot_pd(noSign, _mm256_sub_pd(u23, _mm256_cvtepi32_pd(whole23))),
                       nearHalf, _CMP_GE_OQ))
                       << 4;
        } else {
            const __m256d a = _mm256_cvtepi32_pd(_mm_i32gather_epi32(frames, n, 4));
            const __m256d b = _mm256_cvtepi32_pd(_mm_i32gather_epi32(frames + 1, n, 4));
            const __m256d u = _mm256_add_pd(a, _mm256_mul_pd(t, _mm256_sub_pd(b, a)));
            const __m128i whole = _mm256_cvtpd_epi32(u);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(run.out + j), _mm_sll_epi32(whole, shift));
            ties = _mm256_movemask_pd(
                _mm256_cmp_pd(_mm256_andnot_pd(noSign, _mm256_sub_pd(u, _mm256_cvtepi32_pd(whole))),
                              nearHalf, _CMP_GE_OQ));
        }
        if (ties != 0) [[unlikely]] {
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
