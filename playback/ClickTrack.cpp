/*
 * Makes two short decaying sine tones once per ClickSound and adds the chosen one to a player's
 * buffers. Start picks the tone and rewinds it; MixInto carries it on across successive calls
 * until it runs out.
 */
#include "playback/ClickTrack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSeconds = 0.020;
constexpr double kDecaySeconds = 0.004;

std::vector<float> Tone(int rate, double hertz, double level, float fullScale) {
    std::vector<float> tone(static_cast<std::size_t>(std::lround(rate * kSeconds)));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // After 20 ms the decay is at exp(-5), under 1% of the start, so the tone ends almost at
        // zero.
        tone[i] = static_cast<float>(level * fullScale * std::exp(-t / kDecaySeconds) *
                                     std::sin(2 * M_PI * hertz * t));
    }
    return tone;
}

}  // namespace

ClickSound::ClickSound(int rate, float fullScale)
    : plain_(Tone(rate, 1500, 0.3, fullScale)), accented_(Tone(rate, 2500, 0.5, fullScale)) {}

void ClickSound::Start(bool accented) {
    sounding_ = accented ? &accented_ : &plain_;
    at_ = 0;
}

void ClickSound::MixInto(float* frames, int64_t count, int channels) {
    if (!sounding_) return;
    // at_ never exceeds the tone's size here, so the unsigned subtraction cannot wrap.
    const auto n = std::min(static_cast<std::size_t>(count), sounding_->size() - at_);
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) frames[i * channels + c] += (*sounding_)[at_ + i];
    at_ += n;
    if (at_ >= sounding_->size()) sounding_ = nullptr;
}
