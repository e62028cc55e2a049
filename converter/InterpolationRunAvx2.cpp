// Four frames a loop in AVX2, compiled for AVX2 in this function alone (so that nothing shared
// with the other forms is), the arithmetic as in the SSE2 form: u = from + t x rise in doubles,
// rounded half to even by the conversion, a frame with a near-tie made again one at a time.
#include <immintrin.h>

#include "converter/InterpolationRun.h"

__attribute__((target("avx2"))) void InterpolateRunAvx2(const FrameRun& run) {
    const auto* const frames = reinterpret_cast<const long long*>(run.frames);
    uint8_t* const out = run.out;
    const __m128i first = _mm_set1_epi32(static_cast<int>(run.firstFrame));
    const __m256d fourSteps = _mm256_set1_pd(4 * run.step);
    const __m256i fromsThenTos = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256d noSign = _mm256_set1_pd(-0.0);
    const __m256d nearHalf = _mm256_set1_pd(0.5 - 0x1p-30);
    const __m256d twoTo36 = _mm256_set1_pd(0x1p36);
    const double s = run.step, p = run.position;
    __m256d position = _mm256_setr_pd(p + s, p + 2 * s, p + 3 * s, p + 4 * s);
    int64_t j = 0;
    for (; j + 4 <= run.count; j += 4) {
        const __m128i n = _mm256_cvttpd_epi32(position);
        const __m256d t = _mm256_sub_pd(position, _mm256_cvtepi32_pd(n));
        // Frame j + i's pair in 64-bit lane i, then its "from" halves before its "to" halves.
        const __m256i pairs = _mm256_i32gather_epi64(frames, _mm_sub_epi32(n, first), 4);
        const __m256i split = _mm256_permutevar8x32_epi32(pairs, fromsThenTos);
        const __m256i froms = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(split));
        const __m256i rises =
            _mm256_sub_epi32(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(split, 1)), froms);
        // Frames j and j + 1, then j + 2 and j + 3, left and right each.
        const __m256d from01 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(froms));
        const __m256d from23 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(froms, 1));
        const __m256d rise01 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(rises));
        const __m256d rise23 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(rises, 1));
        const __m256d u01 = _mm256_add_pd(from01, _mm256_mul_pd(_mm256_permute4x64_pd(t, 0x50), rise01));
        const __m256d u23 = _mm256_add_pd(from23, _mm256_mul_pd(_mm256_permute4x64_pd(t, 0xFA), rise23));
        const __m128i whole01 = _mm256_cvtpd_epi32(u01);
        const __m128i whole23 = _mm256_cvtpd_epi32(u23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), _mm_packs_epi32(whole01, whole23));
        const __m256d tie01 = _mm256_cmp_pd(
            _mm256_andnot_pd(noSign, _mm256_sub_pd(u01, _mm256_cvtepi32_pd(whole01))), nearHalf, _CMP_GE_OQ);
        const __m256d tie23 = _mm256_cmp_pd(
            _mm256_andnot_pd(noSign, _mm256_sub_pd(u23, _mm256_cvtepi32_pd(whole23))), nearHalf, _CMP_GE_OQ);
        // A short fraction (a multiple of 2^-36) makes u exact, ties included.
        const __m256d scaled = _mm256_mul_pd(t, twoTo36);
        const __m256d longFractions = _mm256_cmp_pd(
            scaled, _mm256_round_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC),
            _CMP_NEQ_UQ);
        const int ties =
            (_mm256_movemask_pd(_mm256_and_pd(tie01, _mm256_permute4x64_pd(longFractions, 0x50))) |
             _mm256_movemask_pd(_mm256_and_pd(tie23, _mm256_permute4x64_pd(longFractions, 0xFA)))
                 << 4);
        if (ties != 0) [[unlikely]] {
            for (int frame = 0; frame < 4; ++frame)
                if ((ties >> (2 * frame) & 3) != 0) InterpolateRunFrames(run, j + frame, j + frame + 1);
        }
        position = _mm256_add_pd(position, fourSteps);
    }
    InterpolateRunFrames(run, j, run.count);
}
