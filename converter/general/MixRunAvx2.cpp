// Four frames a loop in AVX2, compiled for AVX2 in these functions alone (so that nothing shared
// with the other forms is): each frame's pair picked from the frames loaded or gathered, the mix
// evaluated in doubles and converted as in the AVX-512 form, a frame with a doubtful lane made
// again one at a time.
#include <immintrin.h>

#include "converter/general/MixRun.h"
#include "resampling/NearTies.h"
#include "resampling/SampleMix.h"

namespace {

constexpr int kFrames = 4;  // output frames a loop

#define TARGET __attribute__((target("avx2")))

TARGET __m256d Magnitude(__m256d value) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), value); }

// Integers: u = a + t x (b - a), rounded half to even by the conversion, doubtful near a tie
// unless the fraction is short.
struct IntegerLanes {
    using Sample = int32_t;

    TARGET explicit IntegerLanes(const MixRun& run)
        : nearHalf(_mm256_set1_pd(0.5 - TieMargin(run.bits))),
          shortScale(_mm256_set1_pd(ShortFractionScale(run.bits))),
          shift(_mm_cvtsi32_si128(32 - run.bits)) {}

    // The four lanes of `froms` and `tos` mixed at t, stored at out; the lanes near a tie.
    template <bool kLooks>
    TARGET unsigned Mix(__m128i froms, __m128i tos, __m256d t, int32_t* out) const {
        const __m256d a = _mm256_cvtepi32_pd(froms);
        const __m256d b = _mm256_cvtepi32_pd(tos);
        const __m256d u = _mm256_add_pd(a, _mm256_mul_pd(t, _mm256_sub_pd(b, a)));
        const __m128i whole = _mm256_cvtpd_epi32(u);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sll_epi32(whole, shift));
        if constexpr (!kLooks) return 0;
        const __m256d off = Magnitude(_mm256_sub_pd(u, _mm256_cvtepi32_pd(whole)));
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(off, nearHalf, _CMP_GE_OQ)));
    }

    // Of the doubtful lanes, those of frames (t) with long fractions.
    TARGET unsigned Doubtful(unsigned lanes, __m256d t, bool stereo) const {
        const __m256d scaled = _mm256_mul_pd(t, shortScale);
        const auto longFractions = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(
            scaled, _mm256_round_pd(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _CMP_NEQ_UQ)));
        return stereo ? NearTiesOfLongFractions(lanes, longFractions) : lanes & longFractions;
    }

    __m256d nearHalf;
    __m256d shortScale;
    __m128i shift;
};

// Floats: as in the AVX-512 form.
struct FloatLanes {
    using Sample = float;

    TARGET explicit FloatLanes(const FloatRun&) {}

    template <bool kLooks>
    TARGET unsigned Mix(__m128i froms, __m128i tos, __m256d t, float* out) const {
        const __m256d a = _mm256_cvtps_pd(_mm_castsi128_ps(froms));
        const __m256d b = _mm256_cvtps_pd(_mm_castsi128_ps(tos));
        const __m256d u = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1), t), a),
                                        _mm256_mul_pd(t, b));
        const __m128 rounded = _mm256_cvtpd_ps(u);
        _mm_storeu_ps(out, rounded);
        if constexpr (!kLooks) return 0;
        const __m128i magnitude =
            _mm_and_si128(_mm_castps_si128(rounded), _mm_set1_epi32(0x7FFFFFFF));
        const __m256d size = _mm256_cvtps_pd(_mm_castsi128_ps(magnitude));
        const __m256d below =
            _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(magnitude, _mm_set1_epi32(1))));
        const __m256d margin =
            _mm256_mul_pd(_mm256_max_pd(Magnitude(a), Magnitude(b)), _mm256_set1_pd(0x1p-49));
        const __m256d room =
            _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(size, below), _mm256_set1_pd(0.5)), margin);
        const __m256d off = Magnitude(_mm256_sub_pd(u, _mm256_cvtps_pd(rounded)));
        // Below a zero the neighbour is no float (NaN), so every zero is doubtful at first.
        const __m256d doubtful = _mm256_cmp_pd(off, room, _CMP_NLT_UQ);
        const __m256d bothZero = _mm256_and_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ),
                                               _mm256_cmp_pd(b, _mm256_setzero_pd(), _CMP_EQ_OQ));
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_andnot_pd(bothZero, doubtful)));
    }

    TARGET unsigned Doubtful(unsigned lanes, __m256d, bool) const { return lanes; }
};

// The stereo frames at `frame` (64-bit lanes, 0 to 7) of the eight in `low` and `high`, each
// as its left and right.
TARGET __m256i PickStereo(__m256i low, __m256i high, __m256i frame) {
    // Lanes 2k and 2k + 1 of either half, where the permutation takes the index modulo 8.
    const __m256i twice = _mm256_slli_epi64(frame, 1);
    const __m256i lanes = _mm256_or_si256(
        twice, _mm256_slli_epi64(_mm256_add_epi64(twice, _mm256_set1_epi64x(1)), 32));
    const __m256i inHigh = _mm256_cmpgt_epi64(frame, _mm256_set1_epi64x(3));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, lanes),
                              _mm256_permutevar8x32_epi32(high, lanes), inHigh);
}

// kLooks: whether to look for doubtful lanes at all (none where every fraction is short).
template <typename Lanes, bool kLooks>
TARGET void Run(const SampleRun<typename Lanes::Sample>& run) {
    using Sample = typename Lanes::Sample;
    const Lanes lanes(run);
    const __m256d start = _mm256_set1_pd(run.position);
    const __m256d step = _mm256_set1_pd(run.step);
    const __m256d first = _mm256_set1_pd(static_cast<double>(run.firstFrame));
    // Locals, which the stores to the output cannot alias.
    const auto* const frames = reinterpret_cast<const int*>(run.frames);
    const int64_t count = run.count, heldFrames = run.heldFrames;
    Sample* const out = run.out;
    __m256d steps = _mm256_setr_pd(1, 2, 3, 4);  // j + 1 to j + 4
    const __m256d moreSteps = _mm256_set1_pd(kFrames);
    const bool stereo = run.channels == 2;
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
        unsigned doubtful;
        if (stereo) {
            // Frame i's pair: its left and right as 64-bit lane i.
            __m256i froms, tos;
            if (windowed) {
                const __m256i low =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * base));
                const __m256i high =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * base + 8));
                const __m256i index = _mm256_cvtepi32_epi64(relative);
                froms = PickStereo(low, high, index);
                tos = PickStereo(low, high, _mm256_add_epi64(index, _mm256_set1_epi64x(1)));
            } else {
                froms = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(frames), n, 8);
                tos = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(frames + 2), n, 8);
            }
            // Frames j and j + 1, then j + 2 and j + 3, left and right each.
            const unsigned low = lanes.template Mix<kLooks>(
                _mm256_castsi256_si128(froms), _mm256_castsi256_si128(tos),
                _mm256_permute4x64_pd(t, 0x50), out + 2 * j);
            const unsigned high = lanes.template Mix<kLooks>(
                _mm256_extracti128_si256(froms, 1), _mm256_extracti128_si256(tos, 1),
                _mm256_permute4x64_pd(t, 0xFA), out + 2 * j + 4);
            doubtful = low | high << 4;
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

TARGET void MixRunAvx2(const MixRun& run) {
    if (AllFractionsShort(run))
        Run<IntegerLanes, false>(run);
    else
        Run<IntegerLanes, true>(run);
}

TARGET void FloatRunAvx2(const FloatRun& run) { Run<FloatLanes, true>(run); }
