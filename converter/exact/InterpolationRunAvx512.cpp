// Eight frames a loop in AVX-512 (the foundation set), compiled for it in this function alone,
// the arithmetic as in the SSE2 form: u = from + t x rise in doubles, rounded half to even by the
// conversion, a frame with a near-tie of a long fraction made again one at a time.
#include "converter/exact/InterpolationRun.h"
#include "resampling/Avx512Intrinsics.h"
#include "resampling/NearTies.h"

namespace {

constexpr int kFrames = 8;   // output frames a loop
constexpr int kWindow = 16;  // input frames in one vector

}  // namespace

__attribute__((target("avx512f"))) void InterpolateRunAvx512(const FrameRun& run) {
    const auto* const frames = reinterpret_cast<const int*>(run.frames);
    uint8_t* const out = run.out;
    const __m256i first = _mm256_set1_epi32(static_cast<int>(run.firstFrame));
    const __m512d eightSteps = _mm512_set1_pd(kFrames * run.step);
    const __m512i firstFour = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    const __m512i lastFour = _mm512_setr_epi64(4, 4, 5, 5, 6, 6, 7, 7);
    const __m512d nearHalf = _mm512_set1_pd(0.5 - 0x1p-30);
    const double s = run.step;
    __m512d position =
        _mm512_add_pd(_mm512_set1_pd(run.position),
                      _mm512_setr_pd(s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s, 8 * s));
    const int64_t windowedEnd = WindowedLoopsEnd(run, kFrames, kWindow);
    int64_t j = 0;
    for (; j + kFrames <= run.count; j += kFrames) {
        const __m256i n = _mm512_cvttpd_epi32(position);
        const __m512d t = _mm512_sub_pd(position, _mm512_cvtepi32_pd(n));
        const __m256i index = _mm256_sub_epi32(n, first);
        // Frame j + i's "from" in 32-bit lane i, its "to" in lane 8 + i.
        __m512i split;
        if (j < windowedEnd) {
            const int base = _mm256_cvtsi256_si32(index);
            const __m256i relative = _mm256_sub_epi32(index, _mm256_set1_epi32(base));
            const __m512i fromsAndTos =
                _mm512_inserti64x4(_mm512_castsi256_si512(relative),
                                   _mm256_add_epi32(relative, _mm256_set1_epi32(1)), 1);
            split = _mm512_permutexvar_epi32(fromsAndTos, _mm512_loadu_si512(frames + base));
        } else {
            const __m512i pairs = _mm512_i32gather_epi64(index, frames, 4);
            split = _mm512_permutexvar_epi32(
                _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15), pairs);
        }
        const __m512i froms = _mm512_cvtepi16_epi32(_mm512_castsi512_si256(split));
        const __m512i rises =
            _mm512_sub_epi32(_mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(split, 1)), froms);
        // Frames j to j + 3, then j + 4 to j + 7, left and right each.
        const __m512d t03 = _mm512_permutexvar_pd(firstFour, t);
        const __m512d t47 = _mm512_permutexvar_pd(lastFour, t);
        const __m512d u03 =
            _mm512_add_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(froms)),
                          _mm512_mul_pd(t03, _mm512_cvtepi32_pd(_mm512_castsi512_si256(rises))));
        const __m512d u47 = _mm512_add_pd(
            _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(froms, 1)),
            _mm512_mul_pd(t47, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(rises, 1))));
        const __m256i whole03 = _mm512_cvtpd_epi32(u03);
        const __m256i whole47 = _mm512_cvtpd_epi32(u47);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j),
                            _mm512_cvtsepi32_epi16(
                                _mm512_inserti64x4(_mm512_castsi256_si512(whole03), whole47, 1)));
        const __mmask8 tie03 = _mm512_cmp_pd_mask(
            _mm512_abs_pd(_mm512_sub_pd(u03, _mm512_cvtepi32_pd(whole03))), nearHalf, _CMP_GE_OQ);
        const __mmask8 tie47 = _mm512_cmp_pd_mask(
            _mm512_abs_pd(_mm512_sub_pd(u47, _mm512_cvtepi32_pd(whole47))), nearHalf, _CMP_GE_OQ);
        if ((tie03 | tie47) != 0) [[unlikely]] {
            // A short fraction (a multiple of 2^-36) makes u exact, ties included.
            const __m512d scaled = _mm512_mul_pd(t, _mm512_set1_pd(0x1p36));
            const unsigned ties = NearTiesOfLongFractions(
                static_cast<unsigned>(tie03) | static_cast<unsigned>(tie47) << 8,
                _mm512_cmp_pd_mask(scaled, _mm512_roundscale_pd(scaled, _MM_FROUND_TO_NEAREST_INT),
                                   _CMP_NEQ_UQ));
            for (int frame = 0; ties >> (2 * frame) != 0; ++frame)
                if ((ties >> (2 * frame) & 1) != 0)
                    InterpolateRunFrames(run, j + frame, j + frame + 1);
        }
        position = _mm512_add_pd(position, eightSteps);
    }
    InterpolateRunFrames(run, j, run.count);
}
