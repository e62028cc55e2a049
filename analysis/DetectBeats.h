// The beat times of a song whose tempo may drift, ramp or step: the beat is followed from one to
// the next through qm-dsp's onset curve (BeatFollower), at the level of the beat that DetectTempo
// reads; each beat is then placed on the attack near it (1.5 ms blocks rather than the curve's
// 11.6 ms), at the offset from the curve's beats that the song's beats share, and a beat that
// strays from the curve through its neighbours by more than 12 ms goes onto that curve (its
// attack was another part's: a fill, a pushed chord, a hi-hat). Through a break the beat goes on
// at the tempo around it. Refuses as DetectTempo does: a file too short to tell, and a song in
// which too few beats can be followed ("Kein gleichmäßiges Tempo erkannt", with the share of the
// song that had beats where some had: beats stand out of the onset curve in less than half of
// it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/TempoRange.h"
#include "converter/ProgressSink.h"

// Seconds from the song's start, rising, at the level of the beat that DetectTempo reads in
// `range`. Reports the share read (0 to 100), then Finished.
std::vector<double> DetectBeats(const std::string& path, ProgressSink& sink, TempoRange range = {});

class RecordFile;
// Where an open file meant to keep one straight grid at `bpm` from `from` to `to` seconds (a
// straightened copy) leaves it, in seconds: the first of its beats there, at that level and on
// an attack, that lies more than 45 ms from the grid (placed at the beats' median phase). None
// where every beat keeps to it. Refuses as DetectBeats does.
std::optional<double> WhereTheGridIsLeft(const RecordFile& file, double bpm, double from, double to,
                                         ProgressSink& sink);
