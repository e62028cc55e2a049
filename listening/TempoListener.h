// The tempo of music as it is heard, causal: fed the sound as it comes (from a sound input), it
// says every half second the tempo of what it has heard lately, and the beats it heard. Built on
// qm-dsp's onset curve, the one the offline detection hears the beat in (HeardCurve); qm-dsp's
// own tracker is not used, for it decides each beat looking back from the song's end. Instead,
// as a listener tapping along: the pulse that the last 6 s repeat after most (their onset curve
// correlated with itself), taken into the range asked for and kept where it is nearly as strong
// as another; its beats followed back from the newest, each at the curve's peak near where the
// beats before put it, as far as they go on at one tempo (at most 20 s), and the tempo measured
// by a straight line through them, closer than any hop. The tempo heard so far is kept while its
// beats can still be followed in the last 6 s; a change of song or tempo ends that, so the old
// tempo lasts a few seconds at most. Silence, speech and noise, whose curve keeps no beat
// (DetectTempo's confidence below its least), give no tempo; a fill or a break of a bar, through
// which no beat is found, keeps the tempo for up to 2 s. Reading the sound, and what the beats
// are used for, is the caller's.
#pragma once

#include <optional>
#include <vector>

#include "analysis/TempoRange.h"
#include "listening/HeardCurve.h"

struct HeardTempo {
    std::optional<double> bpm;  // none while nothing steady is heard
    double confidence = 0;      // as DetectTempo gives it; 0 with no tempo
};

class TempoListener {
public:
    static constexpr double kLookSeconds = 0.5;

    explicit TempoListener(int sampleRate, TempoRange range = {});

    // The next mono samples, any count; the tempo and the beats are looked at anew after each
    // kLookSeconds of them.
    void Feed(const float* samples, int count);

    double heardSeconds() const { return static_cast<double>(samples_) / sampleRate_; }
    // As of the newest look.
    const HeardTempo& tempo() const { return tempo_; }
    // The beats heard since the last call, in seconds since the start, rising; none while no
    // tempo is heard.
    std::vector<double> TakeBeats();

private:
    void Look();

    int sampleRate_;
    TempoRange range_;
    HeardCurve curve_;
    long long samples_ = 0;
    long long untilLook_;
    HeardTempo tempo_;
    double steadySince_ = 0;       // seconds heard at the newest look that found the beats
    std::optional<double> pulse_;  // BPM: the newest look's, kept through a look that found no beat
    std::vector<double> beats_;
    std::optional<double> lastBeat_;  // seconds: the newest beat given out
};
