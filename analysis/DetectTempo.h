// Proposes a song's tempo from the song itself: the beats that a beat tracker (qm-dsp's) finds
// are fitted with one straight beat grid over the whole song, so the tempo is not bound to the
// tracker's frame resolution (where no grid of the tracker's stands out, one at the periods the
// onset curve repeats after most), and measured on its halves or quarters where the music keeps
// those too; of the pulses related to it by 3/2 and 4/3, the one the music keeps most, and that
// divides the bar the music repeats after, is the beat; the octave is that pulse where it lies
// inside the range asked for, else the one inside it. A song whose tempo wanders by more than a
// few percent gets the tempo it spends most of its time at (its median over 16 beats), at that
// level, with its confidence lowered as for two related pulses. Reads every file the converter
// reads, and fails as it does; a song without a steady beat, or too short to tell, raises
// TempoNotFound rather than a guess.
#pragma once

#include <string>

#include "analysis/TempoRange.h"
#include "converter/ProgressSink.h"
#include "platform/Exceptions.h"

struct TempoEstimate {
    double bpm;
    double confidence;  // 0 to 1: how clearly the song keeps one steady beat; lowered where two
                        // related pulses are kept nearly as strongly
};

// Estimates below this are refused as no steady tempo. Set between the two sides seen on real
// material: songs from 0.82 up, beatless sound (noise, silence, a held chord) at most 0.21.
inline constexpr double kLeastConfidence = 0.5;
// An estimate at or below this is unsure: a doubt between two related pulses lowers the
// confidence to 0.6 times its value, so a doubted one never rises above it.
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
