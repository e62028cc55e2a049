// Many output frames of the general path at once where integers go into integers of the same
// width, in one or two channels: the frames at positions position + j x step, j = 1 to count,
// each RoundedIntegerMix of the pair at n = cut(p) with t = p - n, at full scale, to the last bit.
// The caller proves the positions exact (PositionStepper's fast range holds them all) and holds
// the pairs they read. One form per vector width; the widest the processor has is chosen at run
// time.
#pragma once

#include <cstdint>

struct MixRun {
    const int32_t* frames;  // input frame n at frames + channels x (n - firstFrame), own range
    int64_t firstFrame;
    int64_t heldFrames;  // from firstFrame on: no load reaches past them
    double position;     // the position before the run's first frame
    double step;
    int64_t count;
    int channels;  // 1 or 2
    int bits;      // of the source's and the target's integers
    int32_t* out;  // count output frames
};

using MixRunForm = void (*)(const MixRun& run);

// Frames from to to - 1 of the run, one at a time: the plain evaluation, and the vector forms'
// ends and near-ties.
void MixRunFrames(const MixRun& run, int64_t from, int64_t to);

// For the vector forms: the frames j, j + 1, ... whose lanes lie near a tie (bit i for frame j + i
// in mono, bits 2i and 2i + 1 in stereo), made again one at a time, which decides the ties. A
// frame whose fraction is short (TieMargins) needs no such care: its lanes are exact.
void MixNearTiesAgain(const MixRun& run, int64_t j, unsigned laneTies);

// Whether every frame of the run has a short fraction (TieMargins), its lanes exact, ties
// included: where the position and the step are multiples of the short fractions' unit, as the
// steps of ratios such as 1.25 are. The vector forms then need not look for ties.
bool AllFractionsShort(const MixRun& run);

// Every x86-64 processor has SSE2: one stereo or two mono frames a loop.
void MixRunSse2(const MixRun& run);
// Four frames a loop; only where the processor has AVX2.
void MixRunAvx2(const MixRun& run);
// Eight frames a loop; only where the processor has AVX-512 (its foundation set).
void MixRunAvx512(const MixRun& run);

// The widest of the above that this processor runs.
MixRunForm FastestMixRun();
