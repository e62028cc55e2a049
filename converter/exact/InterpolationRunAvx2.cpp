// Four frames a loop in AVX2, compiled for AVX2 in this function alone (so that nothing shared
// with the other forms is), the arithmetic as in the SSE2 form: u = from + t x rise in doubles,
// rounded half to even by the conversion, a frame with a near-tie of a long fraction made again
// one at a time.
#include <immintrin.h>

#include "converter/exact/InterpolationRun.h"
#include "resampling/NearTies.h"

namespace {

constexpr int kFrames = 4;  // output frames a loop
constexpr int kWindow = 8;  // input frames in one vector

}  // namespace

__attribute__((target("avx2"))) void InterpolateRunAvx2(const FrameRun& run) {
    const auto* const frames = reinterpret_cast<const int*>(run.frames);
    uint8_t* const out = run.out;
    const __m128i first = _mm_set1_epi32(static_cast<int>(run.firstFrame));
    const __m256d fourSteps = _mm256_set1_pd(kFrames * run.step);
    const __m256d noSign = _mm256_set1_pd(-0.0);
    const __m256d nearHalf = _mm256_set1_pd(0.5 - 0x1p-30);
    const double s = run.step, p = run.position;
    __m256d position = _mm256_setr_pd(p + s, p + 2 * s, p + 3 * s, p + 4 * s);
    const int64_t windowedEnd = WindowedLoopsEnd(run, kFrames, kWindow);
    int64_t j = 0;
    for (; j + kFrames <= run.count; j += kFrames) {
        const __m128i n = _mm256_cvttpd_epi32(position);
        const __m256d t = _mm256_sub_pd(position, _mm256_cvtepi32_pd(n));
        const __m128i index = _mm_sub_epi32(n, first);
        // Frame j + i's "from" in 32-bit lane i, its "to" in lane 4 + i.
        __m256i split;
        if (j < windowedEnd) {
            const int base = _mm_cvtsi128_si32(index);
            const __m128i relative = _mm_sub_epi32(index, _mm_set1_epi32(base));
            const __m256i fromsAndTos =
                _mm256_setr_m128i(relative, _mm_add_epi32(relative, _mm_set1_epi32(1)));
            split = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + base)), fromsAndTos);
        } else {
            const __m256i pairs =
                _mm256_i32gather_epi64(reinterpret_cast<const long long*>(frames), index, 4);
            split = _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        }
        const __m256i froms = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(split));
        const __m256i rises =
            _mm256_sub_epi32(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(split, 1)), froms);
        // Frames j and j + 1, then j + 2 and j + 3, left and right each.
        const __m256d t01 = _mm256_permute4x64_pd(t, 0x50);
        const __m256d t23 = _mm256_permute4x64_pd(t, 0xFA);
        const __m256d u01 =
            _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(froms)),
                          _mm256_mul_pd(t01, _mm256_cvtepi32_pd(_mm256_castsi256_si128(rises))));
        const __m256d u23 = _mm256_add_pd(
            _mm256_cvtepi32_pd(_mm256_extracti128_si256(froms, 1)),
            _mm256_mul_pd(t23, _mm256_cvtepi32_pd(_mm256_extracti128_si256(rises, 1))));
        const __m128i whole01 = _mm256_cvtpd_epi32(u01);
        const __m128i whole23 = _mm256_cvtpd_epi32(u23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j),
                         _mm_packs_epi32(whole01, whole23));
        const __m256d tie01 =
            _mm256_cmp_pd(_mm256_andnot_pd(noSign, _mm256_sub_pd(u01, _mm256_cvtepi32_pd(whole01))),
                          nearHalf, _CMP_GE_OQ);
        const __m256d tie23 =
            _mm256_cmp_pd(_mm256_andnot_pd(noSign, _mm256_sub_pd(u23, _mm256_cvtepi32_pd(whole23))),
                          nearHalf, _CMP_GE_OQ);
        const int sampleTies = _mm256_movemask_pd(tie01) | _mm256_movemask_pd(tie23) << 4;
        if (sampleTies != 0) [[unlikely]] {
            // A short fraction (a multiple of 2^-36) makes u exact, ties included.
            const __m256d scaled = _mm256_mul_pd(t, _mm256_set1_pd(0x1p36));
            const unsigned ties = NearTiesOfLongFractions(
                static_cast<unsigned>(sampleTies),
                static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(
                    scaled, _mm256_round_pd(scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC),
                    _CMP_NEQ_UQ))));
            for (int frame = 0; ties >> (2 * frame) != 0; ++frame)
                if ((ties >> (2 * frame) & 1) != 0)
                    InterpolateRunFrames(run, j + frame, j + frame + 1);
        }
        position = _mm256_add_pd(position, fourSteps);
    }
    InterpolateRunFrames(run, j, run.count);
}
