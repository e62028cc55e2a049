// Eight frames a loop in AVX-512 (the foundation set), compiled for it in this function alone,
// the arithmetic as in the SSE2 form: each frame's pair gathered from the frames held,
// u = a + t x (b - a) in doubles rounded half to even by the conversion, a frame with a lane near
// a tie made again one at a time.
#include "converter/Avx512Intrinsics.h"
#include "converter/InterpolationRun.h"
#include "converter/MixRun.h"
#include "converter/SampleMix.h"

namespace {

constexpr int kFrames = 8;  // output frames a loop

// The rounded mix of the lanes, stored at full scale; the lanes near a tie.
__attribute__((target("avx512f"))) __mmask8 MixLanes(__m512d a, __m512d b, __m512d t,
                                                     __m512d nearHalf, __m128i shift,
                                                     int32_t* out) {
    const __m512d u = _mm512_add_pd(a, _mm512_mul_pd(t, _mm512_sub_pd(b, a)));
    const __m256i whole = _mm512_cvtpd_epi32(u);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sll_epi32(whole, shift));
    const __m512d off = _mm512_abs_pd(_mm512_sub_pd(u, _mm512_cvtepi32_pd(whole)));
    return _mm512_cmp_pd_mask(off, nearHalf, _CMP_GE_OQ);
}

}  // namespace

__attribute__((target("avx512f"))) void MixRunAvx512(const MixRun& run) {
    const __m512d nearHalf = _mm512_set1_pd(0.5 - TieMargin(run.bits));
    const __m128i shift = _mm_cvtsi32_si128(32 - run.bits);
    const __m512d shortScale = _mm512_set1_pd(ShortFractionScale(run.bits));
    const __m512d start = _mm512_set1_pd(run.position);
    const __m512d step = _mm512_set1_pd(run.step);
    const __m512d first = _mm512_set1_pd(static_cast<double>(run.firstFrame));
    const __m512i firstFour = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    const __m512i lastFour = _mm512_setr_epi64(4, 4, 5, 5, 6, 6, 7, 7);
    // Locals, which the stores to the output cannot alias.
    const auto* const frames = run.frames;
    const int64_t count = run.count, heldFrames = run.heldFrames;
    int32_t* const out = run.out;
    __m512d steps = _mm512_setr_pd(1, 2, 3, 4, 5, 6, 7, 8);  // j + 1 to j + 8
    const __m512d moreSteps = _mm512_set1_pd(kFrames);
    const bool stereo = run.channels == 2;
    const bool exact = AllFractionsShort(run);
    // Steps of at most 2 keep the pairs of eight frames within 16 frames of the first's.
    const bool narrowSteps = run.step <= 2;
    const int64_t windowFrames = stereo ? 16 : 32;  // in two vectors
    const __m512i one64 = _mm512_set1_epi64(1);
    int64_t j = 0;
    for (; j + kFrames <= count; j += kFrames) {
        // The positions relative to the first frame held: exact, as the positions are (a fused
        // multiply and add gives the same where the product is exact).
        const __m512d at = _mm512_sub_pd(_mm512_add_pd(start, _mm512_mul_pd(steps, step)), first);
        steps = _mm512_add_pd(steps, moreSteps);
        const __m256i n = _mm512_cvttpd_epi32(at);
        const __m512d t = _mm512_sub_pd(at, _mm512_cvtepi32_pd(n));
        unsigned ties;
        // Pairs within reach of two vectors loaded from the first's, and the load within the
        // frames held: picked from them, else gathered.
        const int base = _mm256_cvtsi256_si32(n);
        const bool windowed = narrowSteps && base + windowFrames <= heldFrames;
        const __m256i relative = _mm256_sub_epi32(n, _mm256_set1_epi32(base));
        if (stereo) {
            // Frame i's pair: its left and right as 64-bit lane i.
            __m512i froms, tos;
            if (windowed) {
                const auto* const window = reinterpret_cast<const long long*>(frames) + base;
                const __m512i low = _mm512_loadu_si512(window);
                const __m512i high = _mm512_loadu_si512(window + 8);
                const __m512i index = _mm512_cvtepi32_epi64(relative);
                froms = _mm512_permutex2var_epi64(low, index, high);
                tos = _mm512_permutex2var_epi64(low, _mm512_add_epi64(index, one64), high);
            } else {
                froms = _mm512_i32gather_epi64(n, frames, 8);
                tos = _mm512_i32gather_epi64(n, frames + 2, 8);
            }
            const unsigned low =
                MixLanes(_mm512_cvtepi32_pd(_mm512_castsi512_si256(froms)),
                         _mm512_cvtepi32_pd(_mm512_castsi512_si256(tos)),
                         _mm512_permutexvar_pd(firstFour, t), nearHalf, shift, out + 2 * j);
            const unsigned high =
                MixLanes(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(froms, 1)),
                         _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(tos, 1)),
                         _mm512_permutexvar_pd(lastFour, t), nearHalf, shift, out + 2 * j + 8);
            ties = low | high << 8;
        } else {
            __m256i froms, tos;
            if (windowed) {
                const __m512i low = _mm512_loadu_si512(frames + base);
                const __m512i high = _mm512_loadu_si512(frames + base + 16);
                const __m512i index = _mm512_castsi256_si512(relative);
                froms = _mm512_castsi512_si256(_mm512_permutex2var_epi32(low, index, high));
                tos = _mm512_castsi512_si256(_mm512_permutex2var_epi32(
                    low, _mm512_add_epi32(index, _mm512_set1_epi32(1)), high));
            } else {
                froms = _mm256_i32gather_epi32(frames, n, 4);
                tos = _mm256_i32gather_epi32(frames + 1, n, 4);
            }
            ties = MixLanes(_mm512_cvtepi32_pd(froms), _mm512_cvtepi32_pd(tos), t, nearHalf, shift,
                            out + j);
        }
        // The run's own test first: a tie's branch would be mispredicted at every turn.
        if (!exact && ties != 0) [[unlikely]] {
            const __m512d scaled = _mm512_mul_pd(t, shortScale);
            const unsigned longFractions = _mm512_cmp_pd_mask(
                scaled, _mm512_roundscale_pd(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                _CMP_NEQ_UQ);
            const unsigned longTies =
                stereo ? NearTiesOfLongFractions(ties, longFractions) : ties & longFractions;
            if (longTies != 0) MixNearTiesAgain(run, j, longTies);
        }
    }
    MixRunFrames(run, j, run.count);
}
