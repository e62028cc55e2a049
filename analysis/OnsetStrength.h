// How sharply the sound gets louder, every 64 samples (1.5 ms at 44.1 kHz): the rise of the log
// energy from one block to the next, where it rises. Beats show as its peaks; BeatGrid places
// them to a fraction of a block. The blocks' energies are kept too, for measures over longer
// spans.
#pragma once

#include <vector>

class OnsetStrength {
public:
    static constexpr int kBlock = 64;

    // The next mono samples, any count.
    void Feed(const float* samples, int count);

    const std::vector<float>& values() const { return values_; }
    const std::vector<float>& energies() const { return energies_; }

private:
    double energy_ = 0;
    int filled_ = 0;
    double lastLog_ = 0;
    std::vector<float> values_;
    std::vector<float> energies_;
};
