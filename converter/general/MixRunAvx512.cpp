// Eight frames a loop in AVX-512 (the foundation set), compiled for it in these functions alone:
// each frame's pair picked from the frames loaded or gathered, the mix evaluated in doubles and
// converted, a frame with a doubtful lane made again one at a time.
#include "converter/general/MixRun.h"
#include "resampling/Avx512Intrinsics.h"
#include "resampling/NearTies.h"
#include "resampling/SampleMix.h"

namespace {

constexpr int kFrames = 8;  // output frames a loop

#define TARGET __attribute__((target("avx512f")))

// Integers: u = a + t x (b - a), rounded half to even by the conversion, doubtful near a tie
// unless the fraction is short.
struct IntegerLanes {
    using Sample = int32_t;

    TARGET explicit IntegerLanes(const MixRun& run)
        : nearHalf(_mm512_set1_pd(0.5 - TieMargin(run.bits))),
          shortScale(_mm512_set1_pd(ShortFractionScale(run.bits))),
          shift(_mm_cvtsi32_si128(32 - run.bits)) {}

    // The eight lanes of `froms` and `tos` mixed at t, stored at out; the lanes near a tie.
    template <bool kLooks>
    TARGET unsigned Mix(__m256i froms, __m256i tos, __m512d t, int32_t* out) const {
        const __m512d a = _mm512_cvtepi32_pd(froms);
        const __m512d b = _mm512_cvtepi32_pd(tos);
        const __m512d u = _mm512_add_pd(a, _mm512_mul_pd(t, _mm512_sub_pd(b, a)));
        const __m256i whole = _mm512_cvtpd_epi32(u);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sll_epi32(whole, shift));
        if constexpr (!kLooks) return 0;
        const __m512d off = _mm512_abs_pd(_mm512_sub_pd(u, _mm512_cvtepi32_pd(whole)));
        return _mm512_cmp_pd_mask(off, nearHalf, _CMP_GE_OQ);
    }

    // Of the doubtful lanes, those of frames (t) with long fractions.
    TARGET unsigned Doubtful(unsigned lanes, __m512d t, bool stereo) const {
        const __m512d scaled = _mm512_mul_pd(t, shortScale);
        const unsigned longFractions = _mm512_cmp_pd_mask(
            scaled, _mm512_roundscale_pd(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
            _CMP_NEQ_UQ);
        return stereo ? NearTiesOfLongFractions(lanes, longFractions) : lanes & longFractions;
    }

    __m512d nearHalf;
    __m512d shortScale;
    __m128i shift;
};

// Floats: u = (1 - t) a + t b in doubles (within 2^-51 max(|a|, |b|) of the extended value),
// rounded to a float by the conversion, doubtful where that rounding could differ: within the
// margin of the middle between the float and its neighbour towards zero (the nearer one), at
// zeros but those of two zero samples, and wherever the result is not finite.
struct FloatLanes {
    using Sample = float;

    TARGET explicit FloatLanes(const FloatRun&) {}

    template <bool kLooks>
    TARGET unsigned Mix(__m256i froms, __m256i tos, __m512d t, float* out) const {
        const __m512d a = _mm512_cvtps_pd(_mm256_castsi256_ps(froms));
        const __m512d b = _mm512_cvtps_pd(_mm256_castsi256_ps(tos));
        const __m512d u = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(1), t), a),
                                        _mm512_mul_pd(t, b));
        const __m256 rounded = _mm512_cvtpd_ps(u);
        _mm256_storeu_ps(out, rounded);
        if constexpr (!kLooks) return 0;
        const __m256i magnitude =
            _mm256_and_si256(_mm256_castps_si256(rounded), _mm256_set1_epi32(0x7FFFFFFF));
        const __m512d size = _mm512_cvtps_pd(_mm256_castsi256_ps(magnitude));
        const __m512d below =
            _mm512_cvtps_pd(_mm256_castsi256_ps(_mm256_sub_epi32(magnitude, _mm256_set1_epi32(1))));
        const __m512d margin = _mm512_mul_pd(_mm512_max_pd(_mm512_abs_pd(a), _mm512_abs_pd(b)),
                                             _mm512_set1_pd(0x1p-49));
        const __m512d room =
            _mm512_sub_pd(_mm512_mul_pd(_mm512_sub_pd(size, below), _mm512_set1_pd(0.5)), margin);
        const __m512d off = _mm512_abs_pd(_mm512_sub_pd(u, _mm512_cvtps_pd(rounded)));
        // Below a zero the neighbour is no float (NaN), so every zero is doubtful at first.
        const __mmask8 doubtful = _mm512_cmp_pd_mask(off, room, _CMP_NLT_UQ);
        const __mmask8 bothZero = _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_EQ_OQ) &
                                  _mm512_cmp_pd_mask(b, _mm512_setzero_pd(), _CMP_EQ_OQ);
        return doubtful & ~bothZero & 0xFF;
    }

    TARGET unsigned Doubtful(unsigned lanes, __m512d, bool) const { return lanes; }
};

// kLooks: whether to look for doubtful lanes at all (none where every fraction is short).
template <typename Lanes, bool kLooks>
TARGET void Run(const SampleRun<typename Lanes::Sample>& run) {
    using Sample = typename Lanes::Sample;
    const Lanes lanes(run);
    const __m512d start = _mm512_set1_pd(run.position);
    const __m512d step = _mm512_set1_pd(run.step);
    const __m512d first = _mm512_set1_pd(static_cast<double>(run.firstFrame));
    const __m512i firstFour = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    const __m512i lastFour = _mm512_setr_epi64(4, 4, 5, 5, 6, 6, 7, 7);
    // Locals, which the stores to the output cannot alias.
    const auto* const frames = reinterpret_cast<const int*>(run.frames);
    const int64_t count = run.count, heldFrames = run.heldFrames;
    Sample* const out = run.out;
    __m512d steps = _mm512_setr_pd(1, 2, 3, 4, 5, 6, 7, 8);  // j + 1 to j + 8
    const __m512d moreSteps = _mm512_set1_pd(kFrames);
    const bool stereo = run.channels == 2;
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
        unsigned doubtful;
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
            const unsigned low = lanes.template Mix<kLooks>(
                _mm512_castsi512_si256(froms), _mm512_castsi512_si256(tos),
                _mm512_permutexvar_pd(firstFour, t), out + 2 * j);
            const unsigned high = lanes.template Mix<kLooks>(
                _mm512_extracti64x4_epi64(froms, 1), _mm512_extracti64x4_epi64(tos, 1),
                _mm512_permutexvar_pd(lastFour, t), out + 2 * j + 8);
            doubtful = low | high << 8;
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
            doubtful = lanes.template Mix<kLooks>(froms, tos, t, out + j);
        }
        if (kLooks && doubtful != 0) [[unlikely]] {
            const unsigned again = lanes.Doubtful(doubtful, t, stereo);
            if (again != 0) MakeAgain(run, j, again);
        }
    }
    RunFrames(run, j, run.count);
}

}  // namespace

TARGET void MixRunAvx512(const MixRun& run) {
    if (AllFractionsShort(run))
        Run<IntegerLanes, false>(run);
    else
        Run<IntegerLanes, true>(run);
}

TARGET void FloatRunAvx512(const FloatRun& run) { Run<FloatLanes, true>(run); }
