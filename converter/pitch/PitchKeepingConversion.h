// The pitch-keeping path: any source that libsndfile decodes, made longer or shorter by Rubber
// Band's offline stretcher (its finer engine, R3: a study pass over the whole song, then the
// processing pass), so that the tempo changes by q + 1 and the key stays. The target has the
// speed change's frame count exactly, and the general path's format choice, sample rules
// (integers rounded half to even, clipped) and writer. Memory holds blocks, not the song; only
// the library's study data grows with its length. Opening the source (read-only) and choosing
// the path are the caller's; the target replaces its file only when complete.
#pragma once

#include <string>

#include "converter/FinishingStep.h"
#include "converter/ProgressSink.h"
#include "converter/TimeMap.h"
#include "platform/ReplacementFile.h"
#include "soundfile/SoundFile.h"
#include "soundfile/TargetFormat.h"

// Reports the share of both passes done, from 0, never falling, at each new percent; Finished is
// the caller's. `finish` runs on the complete output. With `keyFrames`, the stretch follows them
// and the whole is still by q + 1.
void ConvertKeepingPitch(SoundFile& source, const std::string& targetPath, Container container,
                         double q, ProgressSink& sink, const FinishingStep& finish = {},
                         ExistingTarget existing = ExistingTarget::kReplaced,
                         const TimeMap& keyFrames = {});
