/*
 * Evaluates a run one output frame at a time and picks the vector form for the processor. The
 * vector forms hand their leftover frames and near-ties to the same loop, which steps from the
 * run's start by multiplication, so a frame can be made again alone.
 */
#include "converter/MixRun.h"

#include <cmath>

#include "converter/SampleMix.h"
#include <cstdlib>

namespace {

void MixFrames(const MixRun& run, const TieMargins& margins, int64_t from, int64_t to) {
    for (int64_t j = from; j < to; ++j) {
        // The positions as the general path's loop steps them: exact sums (PositionStepper).
        const double at = run.position + static_cast<double>(j + 1) * run.step;
        // Position 10 and step 1.25 give 11.25 for j = 0, so n = 11 and t = 0.25.
        const auto n = static_cast<int64_t>(at);
        const double t = at - static_cast<double>(n);
        MixSameWidth(run.channels, t, run.frames + (n - run.firstFrame) * run.channels,
                     margins.At(t), run.bits, run.out + j * run.channels);
    }
}

}  // namespace

void MixRunFrames(const MixRun& run, int64_t from, int64_t to) {
    MixFrames(run, TieMargins(run.bits), from, to);
}

void MixNearTiesAgain(const MixRun& run, int64_t j, unsigned laneTies) {
    const TieMargins margins(run.bits);
    const unsigned lanes = run.channels == 2 ? 3 : 1;
    // In stereo, laneTies 0b1100 skips frame j and remakes j + 1.
    for (; laneTies != 0; laneTies >>= run.channels, ++j)
        if ((laneTies & lanes) != 0) MixFrames(run, margins, j, j + 1);
}

bool AllFractionsShort(const MixRun& run) {
    const double scale = ShortFractionScale(run.bits);
    const auto whole = [](double value) { return value == std::trunc(value); };
    // Sums of multiples of the unit are multiples too, so start and step answer for every frame.
    return whole(run.position * scale) && whole(run.step * scale);
}

MixRunForm FastestMixRun() {
    if (getenv("MIXFORM")) return getenv("MIXFORM")[0] == 50 ? MixRunAvx2 : MixRunSse2;
    if (__builtin_cpu_supports("avx512f")) return MixRunAvx512;
    return __builtin_cpu_supports("avx2") ? MixRunAvx2 : MixRunSse2;
}
