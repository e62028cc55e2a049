#include "analysis/BeatTracker.h"

#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>

namespace {

// The tracker's windows and tempo weighting are counted in hops of this length, whatever the rate.
constexpr double kHopSeconds = 512.0 / 44100;
constexpr int kHighestListeningRate = 12000;

int Step(int sampleRate) {
    int step = 1;
    while (sampleRate / step > kHighestListeningRate) step *= 2;
    return step;
}

DFConfig CurveConfig(int hop) {
    DFConfig config{};
    config.stepSize = static_cast<unsigned>(hop);
    config.frameLength = static_cast<unsigned>(2 * hop);
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1;
    config.whiteningFloor = -1;
    return config;
}

}  // namespace

BeatTracker::BeatTracker(int sampleRate)
    : sampleRate_(sampleRate),
      step_(Step(sampleRate)),
      hop_(std::max(16, static_cast<int>(std::lround(sampleRate / step_ * kHopSeconds)))),
      detection_(std::make_unique<DetectionFunction>(CurveConfig(hop_))),
      frame_(static_cast<std::size_t>(2 * hop_), 0.0) {}

BeatTracker::~BeatTracker() = default;

void BeatTracker::Feed(const float* samples, int count) {
    const auto hop = static_cast<std::size_t>(hop_);
    for (int i = 0; i < count; ++i) {
        stepSum_ += samples[i];
        if (++stepFilled_ < step_) continue;
        frame_[hop + static_cast<std::size_t>(filled_)] = stepSum_ / step_;
        stepSum_ = 0;
        stepFilled_ = 0;
        if (++filled_ < hop_) continue;
        curve_.push_back(detection_->processTimeDomain(frame_.data()));
        std::copy(frame_.begin() + static_cast<std::ptrdiff_t>(hop), frame_.end(), frame_.begin());
        filled_ = 0;
    }
}

std::vector<double> BeatTracker::Beats() const {
    // The curve's first values compare against silence before the song: no onsets.
    constexpr std::size_t kSkipped = 2;
    if (curve_.size() < kSkipped + 64) return {};
    const std::vector<double> curve(curve_.begin() + kSkipped, curve_.end());
    TempoTrackV2 tracker(static_cast<float>(sampleRate_) / static_cast<float>(step_),
                         static_cast<std::size_t>(hop_));
    // The tracker writes one period per curve value into room it is given.
    std::vector<double> periods(curve.size(), 0.0), tempi, beats;
    tracker.calculateBeatPeriod(curve, periods, tempi);
    tracker.calculateBeats(curve, periods, beats);
    std::vector<double> seconds;
    seconds.reserve(beats.size());
    // Curve value k covers the window that ends with hop k: its onset lies near the window's
    // middle.
    for (double b : beats) seconds.push_back((b + kSkipped) * hopSeconds());
    return seconds;
}
