/*
 * Makes the frames of a run one at a time, each computed from its index alone and written to its
 * own place in the output. A vector form can therefore have its tail finished here, or single
 * frames overwritten, with the result the plain evaluation gives. The choice of vector form
 * follows from what the processor reports.
 */
#include "converter/general/MixRun.h"

#include <cmath>

#include "resampling/SampleMix.h"

namespace {

// The positions as the general path's loop steps them: exact sums (PositionStepper). Calls
// make(t, pair, out) for each frame.
template <typename Sample, typename Make>
void EachFrame(const SampleRun<Sample>& run, int64_t from, int64_t to, const Make& make) {
    for (int64_t j = from; j < to; ++j) {
        // Multiplied out from j, not accumulated, so a frame remade alone gets the same position.
        // With position 10.5 and step 1.25, j = 0 gives 11.75: n = 11, t = 0.75.
        const double at = run.position + static_cast<double>(j + 1) * run.step;
        const auto n = static_cast<int64_t>(at);
        make(at - static_cast<double>(n), run.frames + (n - run.firstFrame) * run.channels,
             run.out + j * run.channels);
    }
}

void MixFrames(const MixRun& run, const TieMargins& margins, int64_t from, int64_t to) {
    EachFrame(run, from, to, [&](double t, const int32_t* pair, int32_t* out) {
        MixSameWidth(run.channels, t, pair, margins.At(t), run.bits, out);
    });
}

// The frames j, j + 1, ... whose lanes are marked, each made by make(j).
template <typename Make>
void EachMarked(int channels, int64_t j, unsigned marks, const Make& make) {
    // In stereo, marks 0b1100 skip frame j and make j + 1 once, though both its lanes are marked.
    const unsigned lanes = channels == 2 ? 3 : 1;
    for (; marks != 0; marks >>= channels, ++j)
        if ((marks & lanes) != 0) make(j);
}

}  // namespace

void RunFrames(const MixRun& run, int64_t from, int64_t to) {
    MixFrames(run, TieMargins(run.bits), from, to);
}

void RunFrames(const FloatRun& run, int64_t from, int64_t to) {
    EachFrame(run, from, to, [&](double t, const float* pair, float* out) {
        for (int c = 0; c < run.channels; ++c)
            out[c] = static_cast<float>(ExtendedMix(t, pair[c], pair[run.channels + c]));
    });
}

void MakeAgain(const MixRun& run, int64_t j, unsigned doubtfulLanes) {
    const TieMargins margins(run.bits);
    EachMarked(run.channels, j, doubtfulLanes,
               [&](int64_t frame) { MixFrames(run, margins, frame, frame + 1); });
}

void MakeAgain(const FloatRun& run, int64_t j, unsigned doubtfulLanes) {
    EachMarked(run.channels, j, doubtfulLanes,
               [&](int64_t frame) { RunFrames(run, frame, frame + 1); });
}

// Sums of whole multiples stay whole, so testing position and step settles every frame.
bool AllFractionsShort(const MixRun& run) {
    const double scale = ShortFractionScale(run.bits);
    const auto whole = [](double value) { return value == std::trunc(value); };
    return whole(run.position * scale) && whole(run.step * scale);
}

RunForm<int32_t> FastestMixRun() {
    if (__builtin_cpu_supports("avx512f")) return MixRunAvx512;
    return __builtin_cpu_supports("avx2") ? MixRunAvx2 : MixRunSse2;
}

// Null without AVX2, so test the result before calling it.
RunForm<float> FastestFloatRun() {
    if (__builtin_cpu_supports("avx512f")) return FloatRunAvx512;
    return __builtin_cpu_supports("avx2") ? FloatRunAvx2 : nullptr;
}
