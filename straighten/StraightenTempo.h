// Straightening: a copy of a song whose tempo drifts, every beat moved onto one steady grid at
// the target tempo (without one, the song's own mean), the pitch kept. The beats are the
// analysis's (DetectBeats), the map from them BeatMap's, the stretch the converter's
// (StretchByTimeMap, with its formats, tags and replacement rules; the BPM tag holds the target
// tempo). One bar for its three passes: the beats take the first fifth, the stretcher's study
// and processing the rest.
#pragma once

#include <optional>
#include <string>

#include "converter/ConvertWaveTempo.h"
#include "converter/ProgressSink.h"

// Beats smoothed over this many neighbours on either side before they are put on the grid: none,
// every beat on it. The beats are found to a ms or two and the stretcher lands on each as
// closely; smoothing would keep the players' push and lag inside the bar and the tracker's
// misses with them (bench/straighten prints both).
inline constexpr int kStraighteningSmoothing = 0;

void StraightenTempo(const std::string& sourcePath, const std::string& targetPath,
                     std::optional<double> targetTempo, ProgressSink& sink,
                     Tags tags = Tags::kCarried,
                     ExistingTarget existing = ExistingTarget::kReplaced,
                     int smoothingBeats = kStraighteningSmoothing);
