// A song read once for the analyses: the beat tracker fed with all of it, its fine onsets, and
// its onset curve with the rare spikes lowered. Refuses what is not audio (the converter's
// messages) and a song too short to tell (TempoNotFound); reports the share read (0 to 100) and
// Working between. What the analyses make of it is theirs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/BeatTracker.h"
#include "analysis/OnsetStrength.h"
#include "converter/ProgressSink.h"

inline constexpr const char* kNoSteadyTempo = "Kein gleichmäßiges Tempo erkannt";
inline constexpr const char* kTooShort = "Die Datei ist zu kurz, um ein Tempo zu erkennen";

struct SongOnsets {
    int sampleRate;
    std::unique_ptr<BeatTracker> tracker;
    OnsetStrength onsets;
    std::vector<double> curve;  // the tracker's, its few highest values lowered to the next
    // One value of `onsets` lasts this long.
    double blockSeconds() const { return static_cast<double>(OnsetStrength::kBlock) / sampleRate; }
};

SongOnsets ReadSongOnsets(const std::string& path, ProgressSink& sink);
class RecordFile;
// The same of a file open already.
SongOnsets ReadSongOnsets(const RecordFile& file, ProgressSink& sink);

// The salience (BeatSalience) on a scale of certainty, to compare with kLeastConfidence.
double Confidence(double salience);
