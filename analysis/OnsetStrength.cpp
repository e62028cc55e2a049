#include "analysis/OnsetStrength.h"

#include <cmath>

void OnsetStrength::Feed(const float* samples, int count) {
    // A floor far below any music keeps the hiss of silence from counting as onsets.
    constexpr double kFloor = kBlock * 1e-6;
    for (int i = 0; i < count; ++i) {
        energy_ += static_cast<double>(samples[i]) * samples[i];
        if (++filled_ < kBlock) continue;
        const double log = std::log(energy_ + kFloor);
        values_.push_back(values_.empty() ? 0.0f
                                          : static_cast<float>(std::max(0.0, log - lastLog_)));
        lastLog_ = log;
        energies_.push_back(static_cast<float>(energy_));
        energy_ = 0;
        filled_ = 0;
    }
}
