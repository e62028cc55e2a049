// A straight beat grid fitted to beat times by least squares: time = firstBeat + period x n for
// whole beat numbers n. Beats farther than a fifth of a period from the grid are left out and the
// fit repeated, then those farther than the kept beats' own spread allows, so missed, doubled and
// stray beats (a beatless intro, a break) do not bend it.
#pragma once

#include <optional>
#include <vector>

struct BeatGrid {
    double period;     // seconds
    double firstBeat;  // seconds
    int beatsOnGrid;   // beats that keep to the grid
    int beats;         // beats given
    int places;        // places on the grid that were looked at: the beats given, or after a
                       // refinement every place within the song
    double spread;     // root mean square distance of those beats from the grid, in periods
};

// First guesses of the period of beat times in rising order, the likeliest first: periods of
// which at least half the intervals are whole multiples (at most five).
std::vector<double> PeriodGuesses(const std::vector<double>& times);

// For beat times in rising order and a first guess of the period, anchored on the steadiest
// stretch of beats; none with fewer than 8 beats on a grid.
std::optional<BeatGrid> FitBeatGrid(const std::vector<double>& times, double periodGuess);

// The beats again, each taken from the strongest onset near its place on `grid` (at the phase of
// the beat where the onsets are strongest overall), to a fraction of an onset block, and fitted
// anew. `onsets` holds one value per `blockSeconds`.
std::optional<BeatGrid> RefineBeatGrid(const BeatGrid& grid, const std::vector<float>& onsets,
                                       double blockSeconds);
