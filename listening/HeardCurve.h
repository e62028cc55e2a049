// The onset curve of sound as it comes in, causal: qm-dsp's complex spectral difference, the
// curve the offline tracker hears the beat in (listened to at about 11 kHz, one value per hop of
// 11.6 ms), with each hop's loudness beside it. Only the newest seconds are kept, so that hours
// of listening hold no more than a song does; what the values mean is the caller's.
#pragma once

#include <deque>
#include <memory>
#include <vector>

class DetectionFunction;

class HeardCurve {
public:
    HeardCurve(int sampleRate, double keptSeconds);
    HeardCurve(const HeardCurve&) = delete;
    HeardCurve& operator=(const HeardCurve&) = delete;
    ~HeardCurve();

    // The next mono samples, any count.
    void Feed(const float* samples, int count);

    double hopSeconds() const { return hopSeconds_; }
    // Hops made since the start; the kept values are the newest of them.
    long long hops() const { return hops_; }
    const std::deque<double>& values() const { return values_; }
    // The mean square of the samples of each kept hop.
    const std::deque<double>& loudness() const { return loudness_; }

private:
    int step_;  // samples averaged into one that the curve takes
    int hop_;   // of those
    double hopSeconds_;
    std::size_t kept_;
    std::unique_ptr<DetectionFunction> detection_;
    double stepSum_ = 0;
    int stepFilled_ = 0;
    double squares_ = 0;
    std::vector<double> frame_;  // the last two hops, the curve's analysis window
    int filled_ = 0;             // of the newest hop in frame_
    long long hops_ = 0;
    std::deque<double> values_;
    std::deque<double> loudness_;
};
