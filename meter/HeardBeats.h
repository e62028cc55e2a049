// Beats heard rather than tapped, made into measurements as taps are: every 16 in a row make one,
// its tempo from the span of their 15 intervals. A beat after a gap (half again the interval
// before, or more) starts the next 16, as a pause in tapping does. What hears the beats, and
// where the measurements go, is the caller's.
#pragma once

#include <optional>
#include <vector>

class HeardBeats {
public:
    // A beat heard at `seconds` (rising); the measurement's tempo, in BPM, where it is the 16th.
    std::optional<double> Add(double seconds);
    // Nothing steady is heard: the beats so far make no measurement.
    void Break() { run_.clear(); }

private:
    std::vector<double> run_;
};
