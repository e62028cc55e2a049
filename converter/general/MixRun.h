// Many output frames of the general path at once, in one or two channels: the frames at
// positions position + j x step, j = 1 to count, each the mix of the pair at n = cut(p) with
// t = p - n, to the last bit as the one-at-a-time evaluation makes it. Integers go into integers
// of the same width (RoundedIntegerMix, at full scale), floats into floats (the float nearest
// ExtendedMix). The caller proves the positions exact (PositionStepper's fast range holds them
// all) and holds the pairs they read. One form per vector width; the widest the processor has is
// chosen at run time.
#pragma once

#include <cstdint>

template <typename Sample>
struct SampleRun {
    const Sample* frames;  // input frame n at frames + channels x (n - firstFrame)
    int64_t firstFrame;
    int64_t heldFrames;  // from firstFrame on: no load reaches past them
    double position;     // the position before the run's first frame
    double step;
    int64_t count;
    int channels;  // 1 or 2
    int bits;      // of the source's and the target's integers
    Sample* out;   // count output frames
};

using MixRun = SampleRun<int32_t>;  // integers in their own range, out at full scale
using FloatRun = SampleRun<float>;

template <typename Sample>
using RunForm = void (*)(const SampleRun<Sample>& run);

// Frames from to to - 1 of the run, one at a time: the plain evaluation, and the vector forms'
// ends and doubtful frames.
void RunFrames(const MixRun& run, int64_t from, int64_t to);
void RunFrames(const FloatRun& run, int64_t from, int64_t to);

// For the vector forms: the frames j, j + 1, ... with a doubtful lane (bit i for frame j + i in
// mono, bits 2i and 2i + 1 in stereo), made again one at a time. For integers a lane is doubtful
// near a tie (the frame made again decides it), for floats near a point where the float rounding
// changes (their double evaluation lies within 2^-51 of the larger sample's size of the extended
// one).
void MakeAgain(const MixRun& run, int64_t j, unsigned doubtfulLanes);
void MakeAgain(const FloatRun& run, int64_t j, unsigned doubtfulLanes);

// Whether every frame of the run has a short fraction (TieMargins), its lanes exact, ties
// included: where the position and the step are multiples of the short fractions' unit, as the
// steps of ratios such as 1.25 are. The vector forms then need not look for ties.
bool AllFractionsShort(const MixRun& run);

// Every x86-64 processor has SSE2: one stereo or two mono frames a loop, integers only.
void MixRunSse2(const MixRun& run);
// Four frames a loop; only where the processor has AVX2.
void MixRunAvx2(const MixRun& run);
void FloatRunAvx2(const FloatRun& run);
// Eight frames a loop; only where the processor has AVX-512 (its foundation set).
void MixRunAvx512(const MixRun& run);
void FloatRunAvx512(const FloatRun& run);

// The widest of the above that this processor runs; for floats none below AVX2 (the
// one-at-a-time evaluation then).
RunForm<int32_t> FastestMixRun();
RunForm<float> FastestFloatRun();
