// The click a player mixes into what it plays: where it falls (beats of the source, as source
// frames) and how it sounds, a short tone dying away within 20 ms, higher and louder on a bar's
// first beat where the bar is known. Finding the beats is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ClickBeats {
    std::vector<int64_t> frames;    // rising
    int beatsPerBar = 0;            // 0: the bar is not known, every click alike
    std::size_t firstDownbeat = 0;  // a bar's first beat, where the bar is known

    bool Accented(std::size_t beat) const {
        if (beatsPerBar <= 0) return false;
        const auto bar = static_cast<std::size_t>(beatsPerBar);
        return beat >= firstDownbeat ? (beat - firstDownbeat) % bar == 0
                                     : (firstDownbeat - beat) % bar == 0;
    }
    bool operator==(const ClickBeats&) const = default;
};

class ClickSound {
public:
    // At `rate` frames a second, in units whose full scale is `fullScale`.
    ClickSound(int rate, float fullScale);

    // A click starts with the next frame mixed (one that sounds is cut short).
    void Start(bool accented);
    // Adds what sounds of the click to `count` frames of `channels` channels.
    void MixInto(float* frames, int64_t count, int channels);

private:
    std::vector<float> plain_, accented_;
    const std::vector<float>* sounding_ = nullptr;
    std::size_t at_ = 0;
};
