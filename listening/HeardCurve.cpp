/*
 * Averages incoming samples in groups down to a low rate and gathers them into windows of two
 * hops, half overlapping. Each completed hop appends one detector value and one loudness, and the
 * two queues drop their oldest together, so their indices stay paired. Unfinished groups and hops
 * carry over between calls, so the cuts between feeds do not matter.
 */
#include "listening/HeardCurve.h"

#include <dsp/onsets/DetectionFunction.h>

#include <algorithm>
#include <cmath>

namespace {

// As the offline tracker listens: its hop, its rate and its curve.
constexpr double kTrackerHopSeconds = 512.0 / 44100;
constexpr int kHighestListeningRate = 12000;
// The first values compare against the silence before the first sample.
constexpr long long kUnheardHops = 2;

// Doubles until the rate is low enough: 44100 gives 4 (11025 Hz), 48000 also 4, exactly at the
// limit.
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

// Members initialise in declaration order, each from earlier ones; hopSeconds_ uses the rounded
// hop, so times reckoned from it do not drift.
HeardCurve::HeardCurve(int sampleRate, double keptSeconds)
    : step_(Step(sampleRate)),
      hop_(std::max(16, static_cast<int>(std::lround(sampleRate / step_ * kTrackerHopSeconds)))),
      hopSeconds_(static_cast<double>(hop_) * step_ / sampleRate),
      kept_(static_cast<std::size_t>(keptSeconds / hopSeconds_) + 1),
      detection_(std::make_unique<DetectionFunction>(CurveConfig(hop_))),
      frame_(static_cast<std::size_t>(2 * hop_), 0.0) {}

// Defined here because unique_ptr needs DetectionFunction complete to delete it.
HeardCurve::~HeardCurve() = default;

void HeardCurve::Feed(const float* samples, int count) {
    const auto hop = static_cast<std::size_t>(hop_);
    for (int i = 0; i < count; ++i) {
        stepSum_ += samples[i];
        squares_ += static_cast<double>(samples[i]) * samples[i];
        if (++stepFilled_ < step_) continue;
        frame_[hop + static_cast<std::size_t>(filled_)] = stepSum_ / step_;
        stepSum_ = 0;
        stepFilled_ = 0;
        if (++filled_ < hop_) continue;
        const double value = detection_->processTimeDomain(frame_.data());
        values_.push_back(hops_ < kUnheardHops ? 0.0 : value);
        loudness_.push_back(squares_ / (hop_ * step_));
        if (values_.size() > kept_) {
            values_.pop_front();
            loudness_.pop_front();
        }
        // Counts dropped hops too, so hops_ less the kept size numbers the oldest kept value.
        ++hops_;
        squares_ = 0;
        std::copy(frame_.begin() + static_cast<std::ptrdiff_t>(hop), frame_.end(), frame_.begin());
        filled_ = 0;
    }
}
