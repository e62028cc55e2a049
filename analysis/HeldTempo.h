// The tempo a song holds longest, where it does not hold one throughout: a song whose tempo
// steps (a middle part faster), ramps or wanders. Read from a beat tracker's beats, each tempo
// over 16 of them, only where every beat is heard; the tempo that most of those share (within
// 1.5 %) is the one held longest, and a straight line through the longest run of beats at it
// measures it, closer than any window's. Where to take it to, and how sure it is, is the caller's.
#pragma once

#include <optional>
#include <vector>

// In BPM, at the level of `beats` (seconds, rising); none for a song that keeps one tempo (nine
// in ten of its windows at the one held longest) or too few heard beats to tell. `curve` is the
// onset curve the beats were tracked on, one value per `hop` seconds.
std::optional<double> TempoHeldLongest(const std::vector<double>& beats,
                                       const std::vector<double>& curve, double hop);
