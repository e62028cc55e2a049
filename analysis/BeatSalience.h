// How clearly an onset curve keeps to a straight beat grid: the curve folded onto one beat (its
// values summed by their phase on the grid) is peaked where a song keeps a beat and flat where
// it does not. The same fold of the curve with its values shuffled, which keeps their loudness
// and their spikes but no order, is what chance alone gives; the salience is how far the song's
// fold stands above it. Noise, a held chord and scattered hits come near 0 at any length.
#pragma once

#include <array>
#include <vector>

// The curve's mean value at each sixteenth of the beat, from the grid's beat on.
using BeatFold = std::array<double, 16>;
BeatFold FoldOntoBeat(const std::vector<double>& curve, double period, double firstBeat);

// 0 to 1. `period` and `firstBeat` in curve values (fractions allowed).
double BeatSalience(const std::vector<double>& curve, double period, double firstBeat);
