// The general path: any source that libsndfile decodes, written by libsndfile in the target's
// format, for any channel count, rate and length, with the exact path's positions, step and frame
// count. Integer samples keep the exact path's arithmetic, so 16-bit stereo in any container
// gives the exact path's frames. Memory stays constant; the target replaces its file only when
// complete. Opening the source (read-only) and choosing the path are the caller's.
#pragma once

#include <string>

#include "converter/FinishingStep.h"
#include "converter/ProgressSink.h"
#include "converter/general/MixRun.h"
#include "platform/ReplacementFile.h"
#include "soundfile/SoundFile.h"
#include "soundfile/TargetFormat.h"

// How the work is shared out; the output and the reports are the same whatever it says.
struct GeneralSpeed {
    // Sources decoded on a thread of their own where the target is plain PCM (an encoder keeps
    // the second core busy itself), unless steps pass over whole windows, which a plain file
    // seeks past.
    bool decodeAhead = true;
    // Plain data read and written as its bytes, without libsndfile's conversion of each sample.
    bool asBytes = true;
    // Integers into integers of the same width and floats into floats, in one or two channels,
    // made in runs of these vector forms; none: one frame at a time.
    RunForm<int32_t> mixRun = FastestMixRun();
    RunForm<float> floatRun = FastestFloatRun();
};

// Reports the share of the source consumed, from 0, never falling, at each new percent;
// Finished is the caller's. `finish` runs on the complete output.
void ConvertWithSndfile(SoundFile& source, const std::string& targetPath, Container container,
                        double q, ProgressSink& sink, const GeneralSpeed& speed = GeneralSpeed(),
                        const FinishingStep& finish = {},
                        ExistingTarget existing = ExistingTarget::kReplaced);
