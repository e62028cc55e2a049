// The beat tracker that the analysis builds on: aubio's, fed mono blocks of a song in order; it
// keeps the time of every beat it finds. Precise to its hop of 512 samples; BeatGrid does the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class BeatTracker {
public:
    static constexpr int kHop = 512;

    explicit BeatTracker(int sampleRate);
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;
    ~BeatTracker();

    // The next kHop mono samples.
    void Feed(const float* samples);

    const std::vector<double>& beats() const { return beats_; }  // seconds, rising

private:
    struct Aubio;  // aubio's objects, whose types its header alone can name
    std::unique_ptr<Aubio> aubio_;
    std::vector<double> beats_;
};
