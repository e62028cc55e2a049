// Where a drifting song's beats go on a straight grid: the song's pulse at each beat (its tempo
// curve, smooth over a few beats as a band's tempo is, so that a player's push and lag around it
// stay in the copy as they were) and the output frame it lands on, the grid at the target tempo
// from the first beat on (the lead-in before it and the tail after the last beat stretched at
// the rate of their neighbouring beats, so that the first beat's place follows from the lead-in's
// own rate). Without a target tempo, the song's own mean, so that its length stays about the
// same. Entries that a straight line between their neighbours holds to within 1 ms are left out,
// and a steady song (its beats, averaged over 17, within 10 ms of one straight line) keeps none:
// it is stretched at one ratio. The stretch itself is the converter's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/TimeMap.h"

struct BeatMap {
    TimeMap map;                 // frame 0 never has an entry
    double speed;                // source length / output length
    double targetTempo;          // BPM
    double firstBeat, lastBeat;  // seconds in the copy: the beats' span there
};

// `beats` in seconds, rising, at least two; `smoothingBeats` 0 puts every beat on the grid, n
// the pulse through each beat's n neighbours on either side.
BeatMap MapBeats(const std::vector<double>& beats, int sampleRate, int64_t sourceFrames,
                 std::optional<double> targetTempo, int smoothingBeats);
