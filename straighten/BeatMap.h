// Where a drifting song's beats go on a straight grid: each beat's source frame and the output
// frame it lands on, the grid at the target tempo from the first beat on (the lead-in before it
// and the tail after the last beat stretched at the rate of their neighbouring beats, so that
// the first beat's place follows from the lead-in's own rate). Without a target tempo, the
// song's own mean, so that its length stays about the same. The beats may first be smoothed
// into a tempo curve that keeps the players' feel inside the bar. Entries that a straight line
// between their neighbours holds to within 1 ms are left out, and a song steady to within 3 ms
// (its beats smoothed over two on either side) keeps none. The stretch itself is the
// converter's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/TimeMap.h"

struct BeatMap {
    TimeMap map;         // frame 0 never has an entry
    double speed;        // source length / output length
    double targetTempo;  // BPM
};

// `beats` in seconds, rising, at least two; `smoothingBeats` 0 puts every beat on the grid, n
// puts a line fitted through each beat's n neighbours on either side there instead.
BeatMap MapBeats(const std::vector<double>& beats, int sampleRate, int64_t sourceFrames,
                 std::optional<double> targetTempo, int smoothingBeats);
