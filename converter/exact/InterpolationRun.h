// Many output frames of the exact path at once: the frames at positions position + j x step,
// j = 1 to count, each wave_frame::FrameAt of the input pair at n = cut(p) with t = p - n, to the
// last bit. The caller proves the positions exact (PositionStepper's fast range holds them all, so
// each is the sum of the one before and the step) and hands over the input frames they read.
// One form per vector width; the widest the processor has is chosen at run time.
#pragma once

#include <cstdint>

struct FrameRun {
    const uint8_t* frames;  // input frame n at frames + 4 (n - firstFrame)
    int64_t firstFrame;
    double position;  // the position before the run's first frame
    double step;
    int64_t count;
    uint8_t* out;  // count output frames of 4 bytes
};

using InterpolationRun = void (*)(const FrameRun& run);

// Frames from to to - 1 of the run, one at a time: the vector forms' ends and near-ties.
void InterpolateRunFrames(const FrameRun& run, int64_t from, int64_t to);

// For a vector form that fetches the pairs of `frames` output frames with one load of `window`
// input frames and a permutation: its loops from frame j < the result on may, the rest gather.
int64_t WindowedLoopsEnd(const FrameRun& run, int frames, int window);

// Every x86-64 processor has SSE2: two frames a loop.
void InterpolateRunSse2(const FrameRun& run);
// Four frames a loop; only where the processor has AVX2.
void InterpolateRunAvx2(const FrameRun& run);
bool ProcessorHasAvx2();
// Eight frames a loop; only where the processor has AVX-512 (its foundation set).
void InterpolateRunAvx512(const FrameRun& run);
bool ProcessorHasAvx512();

// The widest of the above that this processor runs.
InterpolationRun FastestInterpolationRun();
