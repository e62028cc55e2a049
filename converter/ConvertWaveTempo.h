// Writes a copy of an audio file played faster or slower by targetTempo / sourceTempo, resampled
// by linear interpolation at the same sample rate, so that pitch follows tempo. 16-bit stereo PCM
// WAV into a WAV target takes the exact byte-level path; every other file that libsndfile reads
// takes the general path, in the format that the target's extension names. With the pitch kept,
// the pitch-keeping path writes the same formats and frame count. The source's tags go into the
// output (TagCarrying.h) before it replaces the target, and only then; the source is only ever
// read. A passage of the source (frames [start, end)) is written alone, as if it were the whole
// song, through the general or the pitch-keeping path. Failures raise the platform's error types
// (what() is the German message).
#pragma once

#include <optional>
#include <string>

#include "converter/FinishingStep.h"
#include "converter/ProgressSink.h"
#include "converter/TimeMap.h"
#include "platform/ReplacementFile.h"
#include "soundfile/Passage.h"
#include "soundfile/SoundFile.h"

// Whether the pitch follows the tempo (a speed change, the default) or stays (a time stretch:
// every source takes the pitch-keeping path, whatever its format).
enum class Pitch { kFollowsTempo, kKept };

// Whether the output carries the source's tags and the BPM tag, or holds the audio alone.
enum class Tags { kCarried, kLeftOut };

// Paths are UTF-8. With `existing` kept, a file under the target's name fails the conversion
// at its end, however new it is. A source that another program changes meanwhile fails it too.
// A passage that ends beyond the song or holds no frame fails before anything is written.
void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                      double sourceTempo, double targetTempo, ProgressSink& sink,
                      Pitch pitch = Pitch::kFollowsTempo, Tags tags = Tags::kCarried,
                      ExistingTarget existing = ExistingTarget::kReplaced,
                      const std::optional<Passage>& passage = std::nullopt);

// A copy stretched piece by piece with the pitch kept, as `map` says, the whole song at `speed`
// (source length / output length). The formats, tags and rules of the pitch-keeping path;
// the BPM tag holds `targetTempo`. `check` sees the complete copy first: what it raises fails
// the conversion and keeps the target.
void StretchByTimeMap(const std::string& sourcePath, const std::string& targetPath,
                      const TimeMap& map, double speed, double targetTempo, ProgressSink& sink,
                      Tags tags = Tags::kCarried,
                      ExistingTarget existing = ExistingTarget::kReplaced,
                      const FinishingStep& check = {},
                      const std::optional<Passage>& passage = std::nullopt);

// Raises where a passage of a song of `frames` frames at `rate` ends beyond it or holds no frame.
void CheckPassage(const Passage& passage, int64_t frames, int rate);
// Keeps `source` to the passage, where there is one, checked; raises where it cannot be sought.
void KeepToPassage(SoundFile& source, const std::optional<Passage>& passage);
