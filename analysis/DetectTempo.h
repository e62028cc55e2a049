// Proposes a song's tempo from the song itself: the beats that a beat tracker (aubio) finds are
// fitted with one straight beat grid over the whole song, so the tempo is not bound to the
// tracker's frame resolution, and the octave is chosen inside 70 to 180 BPM. Reads every file the
// converter reads, and fails as it does; a song without a steady beat, or too short to tell,
// raises TempoNotFound rather than a guess.
#pragma once

#include <string>

#include "converter/ProgressSink.h"
#include "platform/Exceptions.h"

struct TempoEstimate {
    double bpm;
    double confidence;  // 0 to 1: how well the beats keep to the grid, and how many do
};

// Estimates below this are refused as no steady tempo: white noise comes to about 0.45 (onsets
// anywhere within the windows around the grid), steady songs even under heavy noise above 0.7.
inline constexpr double kLeastConfidence = 0.6;

class TempoNotFound : public Exception {
public:
    explicit TempoNotFound(const std::string& message) : Exception(message) {}
};

// Reports the share of the file read (0 to 100), then Finished.
TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink);
