/*
 * Collects beats into a run and empties it at the sixteenth: if those span 7.5 seconds, the result
 * is 60 * 15 / 7.5 = 120 BPM.
 */
#include "meter/HeardBeats.h"

#include "meter/TapMeter.h"

std::optional<double> HeardBeats::Add(double seconds) {
    constexpr double kGap = 1.5;  // times the interval before
    if (run_.size() >= 2 && seconds - run_.back() >= kGap * (run_.back() - run_[run_.size() - 2]))
        run_.clear();
    run_.push_back(seconds);
    if (run_.size() < TapMeter::kTapsPerMeasurement) return std::nullopt;
    const double span = run_.back() - run_.front();
    run_.clear();
    return span > 0 ? std::optional(60 * (TapMeter::kTapsPerMeasurement - 1) / span) : std::nullopt;
}
