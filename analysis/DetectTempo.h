// Proposes a song's tempo from the song itself: the beats that a beat tracker (qm-dsp's) finds
// are fitted with one straight beat grid over the whole song, so the tempo is not bound to the
// tracker's frame resolution (where no grid of the tracker's stands out, one at the periods the
// onset curve repeats after most), and measured on its halves or quarters where the music keeps
// those too; of the pulses related to it by 3/2 and 4/3, the one the music keeps most, and that
// divides the bar the music repeats after, is the beat; the octave is that pulse where it lies
// inside the range asked for, else the one inside it, said to be unsure where both octaves lie
// inside it and only the places of the grid chose. A song that does not hold one tempo throughout
// gets the tempo it holds longest (HeldTempo), at that level, said to be unsure. Reads every file
// the converter reads, and fails as it does; a song without a steady beat or without attacks, an
// answer below kLeastConfidence, or a song too short to tell, raises TempoNotFound rather than a
// guess.
#pragma once

#include <string>

#include "analysis/TempoRange.h"
#include "converter/ProgressSink.h"
#include "platform/Exceptions.h"

struct TempoEstimate {
    double bpm;
    double confidence;  // kLeastConfidence to 1: how clearly the song keeps one steady beat; at
                        // most kSureAbove where two related pulses or octaves are kept nearly
                        // as strongly, or the song's tempo steps
};

// Estimates below this are refused as no steady tempo. Set between the two sides seen on real
// material: songs from 0.82 up, beatless sound (noise, silence, a held chord) at most 0.21.
inline constexpr double kLeastConfidence = 0.5;
// An estimate at or below this is unsure: a doubt lowers the confidence to it at most.
inline constexpr double kSureAbove = 0.6;

class TempoNotFound : public Exception {
public:
    explicit TempoNotFound(const std::string& message) : Exception(message) {}
};

// Reports the share of the file read (0 to 100), then Finished.
TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink, TempoRange range = {});

struct SongOnsets;
// The same of a song read already; reports Working only.
TempoEstimate TempoOf(const SongOnsets& song, ProgressSink& sink, TempoRange range = {});
