#include "analysis/DetectTempo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "analysis/BeatGrid.h"
#include "analysis/BeatSalience.h"
#include "analysis/BeatTracker.h"
#include "analysis/NthSmallest.h"
#include "analysis/OnsetStrength.h"
#include "analysis/SongOnsets.h"

namespace {

double OnGridShare(const BeatGrid& grid) {
    return std::min(1.0, static_cast<double>(grid.beatsOnGrid) / grid.places);
}

// The grid with its beats placed on the fine onsets, twice, the second round kept where it
// fails; none where the first fails.
std::optional<BeatGrid> Refined(const BeatGrid& grid, const std::vector<float>& onsets,
                                double blockSeconds) {
    std::optional<BeatGrid> refined = RefineBeatGrid(grid, onsets, blockSeconds);
    if (refined)
        if (auto again = RefineBeatGrid(*refined, onsets, blockSeconds)) refined = again;
    return refined;
}

// The grids to try, the likeliest first: the tracker's own pulse (its median beat interval),
// unless a period that its beats' intervals are multiples of makes a grid that far more of its
// places keep to (the tracker follows the pulse a listener hears, while a grid of every eighth
// holds as many onsets as the beat's own); then the other periods in the order they came.
std::vector<BeatGrid> CandidateGrids(const std::vector<double>& beats,
                                     const std::vector<float>& onsets, double blockSeconds) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
    std::vector<double> guesses{NthSmallest(intervals, intervals.size() / 2)};
    for (double g : PeriodGuesses(beats))
        if (std::fabs(g - guesses.front()) > 0.02 * g) guesses.push_back(g);
    std::vector<BeatGrid> grids;
    std::size_t best = 0;
    for (double guess : guesses) {
        std::optional<BeatGrid> grid = FitBeatGrid(beats, guess);
        if (!grid) continue;
        // The tracker's beats lie on its hops; the fine onsets place them far closer.
        grids.push_back(Refined(*grid, onsets, blockSeconds).value_or(*grid));
        if (OnGridShare(grids.back()) > OnGridShare(grids[best]) + 0.2) best = grids.size() - 1;
    }
    if (!grids.empty()) std::rotate(grids.begin(), grids.begin() + best, grids.begin() + best + 1);
    return grids;
}

// How strongly the music keeps the half beat against the beat, in the fold of the curve; the
// beat is the fold's strongest phase, wherever the grid put it.
double HalfBeatShare(const BeatFold& fold) {
    const std::size_t phases = fold.size();
    const auto strongest =
        static_cast<std::size_t>(std::max_element(fold.begin(), fold.end()) - fold.begin());
    const auto at = [&](std::size_t offset) { return fold[(strongest + offset) % phases]; };
    const double half = std::max({at(phases / 2 - 1), at(phases / 2), at(phases / 2 + 1)});
    return fold[strongest] > 0 ? half / fold[strongest] : 0;
}

// Whether the music keeps the half beat about as strongly as the beat (a kick on every beat
// under a backbeat, say): then the tracker has heard every second beat. Told by the onset curve
// folded onto the beat, or by a grid of half the period that as many of its places keep to.
bool PulseIsTwiceAsFast(const BeatGrid& grid, const std::vector<double>& curve, double hop,
                        const std::vector<float>& onsets, double blockSeconds) {
    if (HalfBeatShare(FoldOntoBeat(curve, grid.period / hop, grid.firstBeat / hop)) >= 0.8)
        return true;
    BeatGrid halved = grid;
    halved.period /= 2;
    const std::optional<BeatGrid> fast = Refined(halved, onsets, blockSeconds);
    return fast && OnGridShare(*fast) >= 0.95 * OnGridShare(grid);
}

// Doubled or halved into the range.
double InsideRange(double bpm, TempoRange range) {
    // Room for the last digits of a song at a bound itself.
    while (bpm < range.lowest * 0.999) bpm *= 2;
    while (bpm > range.highest * 1.001) bpm /= 2;
    return bpm;
}

}  // namespace

TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink, TempoRange range) {
    const SongOnsets song = ReadSongOnsets(path, sink);
    const double hop = song.tracker->hopSeconds();
    const std::vector<double>& curve = song.curve;
    const std::vector<float>& onsets = song.onsets.values();
    const std::vector<double> beats = song.tracker->Beats();
    sink.Working();
    if (beats.size() < 8) throw TempoNotFound(kNoSteadyTempo);
    const double block = song.blockSeconds();
    // The likeliest grid that the music stands out on; another where a lossy codec's smearing,
    // say, has led the likeliest astray.
    std::optional<BeatGrid> grid;
    double confidence = 0;
    for (const BeatGrid& candidate : CandidateGrids(beats, onsets, block)) {
        sink.Working();
        confidence =
            Confidence(BeatSalience(curve, candidate.period / hop, candidate.firstBeat / hop));
        if (confidence >= kLeastConfidence) {
            grid = candidate;
            break;
        }
    }
    if (!grid) throw TempoNotFound(kNoSteadyTempo);
    double bpm = 60 / grid->period;
    if (bpm * 2 <= range.highest * 1.001 && PulseIsTwiceAsFast(*grid, curve, hop, onsets, block))
        bpm *= 2;
    sink.Finished();
    return {InsideRange(bpm, range), confidence};
}
