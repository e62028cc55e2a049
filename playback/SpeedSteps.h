// The speed trainer of a loop: after every `passes` passes the target tempo moves by `bpm` toward
// the song's own tempo, up from a slower start or down from a faster one, until it has reached
// it; then it stays.
#pragma once

#include <algorithm>
#include <cstdint>

struct SpeedSteps {
    double bpm = 0;
    int passes = 1;

    bool operator==(const SpeedSteps&) const = default;

    // The target tempo for the pass after `passesDone` passes, played at `target` so far.
    double TempoAfter(int64_t passesDone, double target, double songTempo) const {
        if (passesDone <= 0 || passesDone % std::max(passes, 1) != 0) return target;
        return target < songTempo ? std::min(target + bpm, songTempo)
                                  : std::max(target - bpm, songTempo);
    }
};
