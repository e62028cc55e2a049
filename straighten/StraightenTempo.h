// Straightening: a copy of a song whose tempo drifts, every beat moved onto one steady grid at
// the target tempo (without one, the song's own mean), the pitch kept. The beats are the
// analysis's (DetectBeats), the map from them BeatMap's, the stretch the converter's
// (StretchByTimeMap, with its formats, tags and replacement rules; the BPM tag holds the target
// tempo). The beats are counted at the level DetectTempo reads in `range`; a target more than
// 1.5 times or less than 2/3 of the song's own tempo is written as asked, with a Warning that
// names the other level. A passage of the song (frames [start, end)) is straightened alone, its
// beats those the whole song's beat pass finds in it. One bar for its three passes: the beats take
// the first fifth, the stretcher's study and processing the rest.
#pragma once

#include <optional>
#include <string>

#include "analysis/TempoRange.h"
#include "converter/ConvertWaveTempo.h"
#include "converter/ProgressSink.h"

// The pulse through each beat and this many neighbours on either side goes onto the grid: with
// hits scattered by 8 ms around a pulse that ramps by a quarter within 4 s, 6 keeps the pulse
// within 2.6 ms (median) and 13 ms (largest) of the true one; on the MIDI songs of
// bench/straighten it alone meets the goals on every copy, where 4 lets a step's corner through
// (95th percentile 32 ms) and 8 rounds a steep ramp's (largest 30 ms).
inline constexpr int kStraighteningSmoothing = 6;

void StraightenTempo(const std::string& sourcePath, const std::string& targetPath,
                     std::optional<double> targetTempo, ProgressSink& sink,
                     Tags tags = Tags::kCarried,
                     ExistingTarget existing = ExistingTarget::kReplaced,
                     int smoothingBeats = kStraighteningSmoothing, TempoRange range = {},
                     const std::optional<Passage>& passage = std::nullopt);
