// The beat tracker that the analysis builds on: the Queen Mary DSP library's, whose onset curve
// (complex spectral difference) hears the beat in the whole texture, drums, bass and chords, and
// whose tracker (comb filters over the curve, then dynamic programming) keeps to the pulse
// through soft attacks and human timing. Fed mono samples of a song in order; it tracks once
// the song is read. It listens at about 11 kHz, all a beat needs, at a quarter of the cost; precise
// to its hop of about 11.6 ms; BeatGrid does the rest.
#pragma once

#include <memory>
#include <vector>

class DetectionFunction;

class BeatTracker {
public:
    explicit BeatTracker(int sampleRate);
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;
    ~BeatTracker();

    // The next mono samples, any count.
    void Feed(const float* samples, int count);

    // Beat times in seconds, rising, for everything fed so far.
    std::vector<double> Beats() const;

    // The onset curve, one value per hop.
    const std::vector<double>& onsets() const { return curve_; }
    double hopSeconds() const { return static_cast<double>(hop_) * step_ / sampleRate_; }

private:
    int sampleRate_;
    int step_;  // samples averaged into one that the curve takes
    int hop_;   // of those
    double stepSum_ = 0;
    int stepFilled_ = 0;
    std::unique_ptr<DetectionFunction> detection_;
    std::vector<double> frame_;  // the last two hops, the curve's analysis window
    int filled_ = 0;             // of the newest hop in frame_
    std::vector<double> curve_;
};
