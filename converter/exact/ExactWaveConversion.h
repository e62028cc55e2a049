// The exact path: a 16-bit stereo PCM WAV source written as a canonical WAV file, every byte
// through 16 KiB block caches, with the extended-precision interpolation kept to the last bit.
// The resampling loop is cut into chunks of whole output blocks, worked out on up to two threads
// with readers and writers of their own, frames in runs of the widest vector form; the output and
// the reports are those of one loop. It takes what the chunk walk accepts and what fits 32-bit
// sizes; the general path takes the rest. Opening the source and choosing the path are the
// caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "converter/FinishingStep.h"
#include "converter/ProgressSink.h"
#include "converter/exact/BlockReader.h"
#include "converter/exact/InterpolationRun.h"
#include "converter/exact/WaveLayout.h"
#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "platform/ReplacementFile.h"

struct ExactWavePlan {
    WaveLayout layout;
    int64_t outputBytes;  // output data, in whole frames
};

// What this path makes of a source: a plan, or none; and the chunk walk's refusal where it
// refused the layout (a layout it accepts may still be too large for 32-bit sizes).
struct ExactWaveCheck {
    std::optional<ExactWavePlan> plan;
    std::optional<Refused> layoutRefused;
};

// For the source that `in` reads, at speed ratio q + 1.
ExactWaveCheck PlanExactWave(BlockReader& in, int64_t fileSize, double q);

// How the work is shared out; the bytes written and the percentages reported are the same
// whatever it says.
struct ExactWaveSpeed {
    ExactWaveSpeed();  // the widest vector form, and two threads where there are two processors

    InterpolationRun run;
    int threads;
    int64_t chunkBlocks = 64;  // output blocks of 16 KiB per share of the work
};

// Writes the target (replaced only when complete) and reports progress; Finished is the
// caller's. The source is read through readers of its own; `finish` runs on the complete output.
void ConvertExactWave(const RecordFile& source, const ExactWavePlan& plan,
                      const std::string& targetPath, double q, ProgressSink& sink,
                      const ExactWaveSpeed& speed = ExactWaveSpeed(),
                      const FinishingStep& finish = {},
                      ExistingTarget existing = ExistingTarget::kReplaced);
