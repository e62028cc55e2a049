// Two lanes of doubles: the two channels of one stereo frame, or two mono frames, a loop. The
// arithmetic is RoundedIntegerMix's, u = a + t x (b - a) rounded half to even by the conversion;
// a frame whose lane lies near a tie is made again one at a time, which decides whether the tie
// is real.
#include <emmintrin.h>

#include <cmath>

#include "converter/general/MixRun.h"
#include "resampling/SampleMix.h"

namespace {

struct Lanes {
    __m128d from;
    __m128d to;
    __m128d t;
};

// Stores both lanes rounded to `out` at full scale; returns the lanes near a tie.
int MixLanes(const Lanes& lanes, __m128d nearHalf, __m128i shift, int32_t* out) {
    const __m128d u = _mm_add_pd(lanes.from, _mm_mul_pd(lanes.t, _mm_sub_pd(lanes.to, lanes.from)));
    const __m128i whole = _mm_cvtpd_epi32(u);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_sll_epi32(whole, shift));
    const __m128d off = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(u, _mm_cvtepi32_pd(whole)));
    return _mm_movemask_pd(_mm_cmpge_pd(off, nearHalf));
}

}  // namespace

void MixRunSse2(const MixRun& run) {
    const __m128d nearHalf = _mm_set1_pd(0.5 - TieMargin(run.bits));
    const __m128i shift = _mm_cvtsi32_si128(32 - run.bits);
    const TieMargins margins(run.bits);  // a short fraction's lanes are exact, ties included
    const bool exact = AllFractionsShort(run);
    // Locals, which the stores to the output cannot alias.
    const auto first = static_cast<double>(run.firstFrame);
    const int32_t* const frames = run.frames;
    const double position = run.position, step = run.step;
    const int64_t count = run.count;
    int32_t* const out = run.out;
    int64_t j = 0;
    if (run.channels == 2) {
        for (; j < count; ++j) {
            // Relative to the first frame held: exact, as the position is exact.
            const double at = position + static_cast<double>(j + 1) * step - first;
            const auto n = static_cast<int>(at);
            const double t = at - n;
            const int32_t* pair = frames + 2 * n;
            const Lanes lanes{
                _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair))),
                _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair + 2))),
                _mm_set1_pd(t)};
            const int ties = MixLanes(lanes, nearHalf, shift, out + 2 * j);
            // The run's own test first: a tie's branch would be mispredicted at every turn.
            if (!exact && ties != 0 && margins.At(t) >= 0) [[unlikely]]
                RunFrames(run, j, j + 1);
        }
        return;
    }
    for (; j + 2 <= count; j += 2) {
        const double at0 = position + static_cast<double>(j + 1) * step - first;
        const double at1 = position + static_cast<double>(j + 2) * step - first;
        const auto n0 = static_cast<int>(at0);
        const auto n1 = static_cast<int>(at1);
        const double t0 = at0 - n0, t1 = at1 - n1;
        const Lanes lanes{_mm_setr_pd(frames[n0], frames[n1]),
                          _mm_setr_pd(frames[n0 + 1], frames[n1 + 1]), _mm_setr_pd(t0, t1)};
        const int ties = MixLanes(lanes, nearHalf, shift, out + j);
        if (!exact && ties != 0) [[unlikely]] {
            const int longTies =
                ties & ((margins.At(t0) >= 0 ? 1 : 0) | (margins.At(t1) >= 0 ? 2 : 0));
            if (longTies != 0) MakeAgain(run, j, static_cast<unsigned>(longTies));
        }
    }
    RunFrames(run, j, run.count);
}
