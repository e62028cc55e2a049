#include "converter/exact/InterpolationRun.h"

#include "converter/exact/WaveFrame.h"

void InterpolateRunFrames(const FrameRun& run, int64_t from, int64_t to) {
    for (int64_t j = from; j < to; ++j) {
        // (j + 1) x step lies inside the binade of the positions, so it and the sum are exact.
        const double position = run.position + static_cast<double>(j + 1) * run.step;
        const auto n = static_cast<int64_t>(position);
        const uint8_t* pair = run.frames + (n - run.firstFrame) * wave_frame::kSize;
        wave_frame::Store(run.out + j * wave_frame::kSize,
                          wave_frame::FrameAt(pair, position - static_cast<double>(n)));
    }
}

// The pairs of frames j + 1 to j + frames lie within `window` input frames from the first one's
// where (frames - 1) x step + 2 <= window; the load stays inside the run's input while
// window - 1 frames of input follow frame j + 1's position.
int64_t WindowedLoopsEnd(const FrameRun& run, int frames, int window) {
    const double step = run.step;
    if (!(step > 0) || (frames - 1) * step + 2 > window) return 0;
    return run.count - 2 - static_cast<int64_t>((window - 1) / step);
}

bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2"); }
bool ProcessorHasAvx512() { return __builtin_cpu_supports("avx512f"); }

InterpolationRun FastestInterpolationRun() {
    if (ProcessorHasAvx512()) return InterpolateRunAvx512;
    return ProcessorHasAvx2() ? InterpolateRunAvx2 : InterpolateRunSse2;
}
