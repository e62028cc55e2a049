#include "analysis/DetectTempo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "analysis/AboveLocalMean.h"
#include "analysis/AttackCurve.h"
#include "analysis/BeatGrid.h"
#include "analysis/BeatSalience.h"
#include "analysis/BeatTracker.h"
#include "analysis/CurveAtBeat.h"
#include "analysis/HeldTempo.h"
#include "analysis/NthSmallest.h"
#include "analysis/OnsetStrength.h"
#include "analysis/SongOnsets.h"

namespace {

constexpr double kFineSpanSeconds = 24;
constexpr double kLinedUp = 0.75;  // of a grid's places with a beat on them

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

// The grid at half its period, its beats placed on the fine onsets; none where that fails.
std::optional<BeatGrid> HalfOf(const BeatGrid& grid, const std::vector<float>& onsets,
                               double blockSeconds) {
    BeatGrid halved = grid;
    halved.period /= 2;
    return Refined(halved, onsets, blockSeconds);
}

// How strongly the music keeps the half beat against the beat (a kick on every beat under a
// backbeat, say), where the tracker may have heard every second beat.
enum class HalfBeat {
    kNotKept,
    kKeptInTheFold,     // the onset curve folded onto the beat about as high at its half
    kKeptOnPlacesOnly,  // only a grid of half the period that as many of its places keep to:
                        // busy hats or eighths under a slow beat keep them as well
};

HalfBeat HowTheHalfBeatIsKept(const BeatGrid& grid, const std::optional<BeatGrid>& half,
                              const std::vector<double>& curve, double hop) {
    if (HalfBeatShare(FoldOntoBeat(curve, grid.period / hop, grid.firstBeat / hop)) >= 0.8)
        return HalfBeat::kKeptInTheFold;
    if (half && OnGridShare(*half) >= 0.95 * OnGridShare(grid)) return HalfBeat::kKeptOnPlacesOnly;
    return HalfBeat::kNotKept;
}

// The grid's period measured on the finest of its halves and quarters that most of their
// places keep to (eighths played straight): more places, each looked for within a shorter
// reach, measure it closer. `half` is the grid's HalfOf.
double MeasuredPeriod(const BeatGrid& grid, std::optional<BeatGrid> half,
                      const std::vector<float>& onsets, double blockSeconds) {
    constexpr double kMostKeep = 0.9;  // of the grid's share of places kept
    constexpr int kHalvings = 2;
    BeatGrid finest = grid;
    int halvings = 0;
    while (half && OnGridShare(*half) >= kMostKeep * OnGridShare(grid) &&
           std::fabs(half->period - finest.period / 2) < 0.01 * finest.period / 2) {
        finest = *half;
        if (++halvings == kHalvings) break;
        half = HalfOf(finest, onsets, blockSeconds);
    }
    return finest.period * (1 << halvings);
}

// The onset curve's rises above its local mean, correlated with themselves at each lag up to
// `lags` (the mean product over the pairs a lag has), lag 0 as 1: a kick, a snare and a chord
// that repeat after a lag make it high there.
std::vector<double> Autocorrelation(const std::vector<double>& curve, std::size_t lags) {
    constexpr std::size_t kMeanReach = 8;  // hops either side: about 0.1 s
    std::vector<double> rises = AboveLocalMean(curve, kMeanReach);
    for (double& r : rises) r = std::max(0.0, r);
    std::vector<double> a(lags + 1, 0.0);
    for (std::size_t lag = 0; lag <= lags && lag < rises.size(); ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < rises.size(); ++i) sum += rises[i] * rises[i + lag];
        a[lag] = sum / static_cast<double>(rises.size() - lag);
    }
    const double zero = a[0];
    if (zero > 0)
        for (double& v : a) v /= zero;
    return a;
}

// How much the curve repeats after each whole number of `period`s up to `span` (in hops): the
// mean of the autocorrelation there, each taken at its best within a hop (human timing).
double Repetition(const std::vector<double>& a, double period, double span) {
    double sum = 0;
    int count = 0;
    for (double lag = period; lag <= span + 0.5; lag += period, ++count) {
        const auto at = static_cast<std::size_t>(std::lround(lag));
        double best = 0;
        for (std::size_t j = at > 0 ? at - 1 : 0; j <= at + 1 && j < a.size(); ++j)
            best = std::max(best, a[j]);
        sum += best;
    }
    return count > 0 ? sum / count : 0;
}

// The periods (in hops) whose every beat the curve repeats after most, up to 4 s of lags, from
// 60 to 240 BPM, the likeliest first, each a few percent from the others: a second opinion
// where the tracker's pulse stands out nowhere (fast, dense music, whose wall of distorted
// guitars and double-time drums can lead a tracker that expects a moderate tempo astray).
// `a` is the curve's Autocorrelation, 4 s of lags or more.
std::vector<double> CurvePeriods(const std::vector<double>& a, double hop) {
    constexpr double kSpanSeconds = 4, kSlowest = 60, kFastest = 240, kStep = 0.25;
    constexpr std::size_t kPeriods = 4;
    constexpr double kStandsOut = 2;                // times the median lag's repetition
    std::vector<std::pair<double, double>> scored;  // repetition, period
    for (double bpm = kSlowest; bpm <= kFastest; bpm += kStep) {
        const double period = 60 / bpm / hop;
        scored.push_back({Repetition(a, period, kSpanSeconds / hop), period});
    }
    std::sort(scored.rbegin(), scored.rend());
    // Noise, a held chord and scattered hits repeat after every lag about alike; music after
    // its beat's several times more than after most others.
    std::vector<double> periods;
    if (scored.front().first < kStandsOut * scored[scored.size() / 2].first) return periods;
    for (const auto& [repeated, period] : scored) {
        if (std::none_of(periods.begin(), periods.end(),
                         [p = period](double other) { return std::fabs(other - p) < 0.03 * p; }))
            periods.push_back(period);
        if (periods.size() == kPeriods) break;
    }
    return periods;
}

// A period found to within the curve's hops made exact enough for a grid over the whole song:
// the one within 1 % whose beats, up to 24 s of them, the curve repeats after most, each lag's
// correlation read between its hops.
double FinePeriod(const std::vector<double>& a, double period) {
    double best = period, bestSum = -1;
    for (double p = 0.99 * period; p <= 1.01 * period; p += 0.00005 * period) {
        double sum = 0;
        for (double lag = p; lag + 1 < static_cast<double>(a.size()); lag += p) {
            const auto below = static_cast<std::size_t>(lag);
            const double share = lag - static_cast<double>(below);
            sum += (1 - share) * a[below] + share * a[below + 1];
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = p;
        }
    }
    return best;
}

struct Pulse {
    double period;    // hops
    double repeated;  // the curve's Repetition after each of its beats
    double salience;  // of the curve folded onto it
};

Pulse PulseOf(const std::vector<double>& a, const std::vector<double>& curve, double period,
              double span) {
    return {period, Repetition(a, period, span), BeatSalience(curve, period, 0)};
}

constexpr double kLongestBar = 5;  // seconds

// The lag from 1.2 to 5 s, in hops, after which the curve repeats most (its autocorrelation
// `a` highest): a bar of most music, or a few; none where it does not stand out (twice the median
// lag's).
std::optional<double> BarOfTheCurve(const std::vector<double>& a, double hop) {
    constexpr double kShortest = 1.2, kStandsOut = 2;
    const auto from = static_cast<std::ptrdiff_t>(kShortest / hop);
    const auto to = std::min(static_cast<std::ptrdiff_t>(a.size()) - 1,
                             static_cast<std::ptrdiff_t>(kLongestBar / hop));
    if (from >= to) return std::nullopt;
    const auto most = std::max_element(a.begin() + from, a.begin() + to + 1);
    const std::vector<double> values(a.begin() + from, a.begin() + to + 1);
    if (*most < kStandsOut * NthSmallest(values, values.size() / 2)) return std::nullopt;
    return static_cast<double>(most - a.begin());
}

// Whether a whole number of the pulse's beats, or of its half beats (a bar of 7/8), make the bar.
bool DividesTheBar(double period, double bar) {
    constexpr double kOff = 0.1;  // of a half beat
    const double halves = 2 * bar / period;
    return std::fabs(halves - std::round(halves)) <= kOff;
}

// The autocorrelation lags that RelatedPulse reads for `grid`: up to two of its bars, and as far
// as BarOfTheCurve looks.
std::size_t RelatedPulseLags(const BeatGrid& grid, double hop) {
    return static_cast<std::size_t>(std::max(8 * grid.period, kLongestBar) / hop) + 2;
}

struct MetricalLevel {
    std::optional<BeatGrid> other;  // the beat the music keeps, where not the grid's
    bool ambiguous;                 // a related pulse nearly as strong as the one chosen
};

// Among the pulses related to the grid's by 3/2 or 4/3, the one the music keeps as its beat,
// where the tracker has locked onto a dotted or a triplet pulse that the music also keeps (a
// 12/8 feel heard in twos, a tresillo bass): the curve repeats after each of that pulse's beats,
// up to two of the grid's bars, clearly more than after the grid's own; or as much, with its
// accents standing out of the curve folded onto it clearly more; and it divides the bar. Its grid
// has its beats placed on the fine onsets.
// `a` is the curve's Autocorrelation, RelatedPulseLags of it or more.
MetricalLevel RelatedPulse(const BeatGrid& grid, const std::vector<double>& curve,
                           const std::vector<double>& a, double hop,
                           const std::vector<float>& onsets, double blockSeconds) {
    constexpr double kClearlyMore = 1.2, kStandsOutMore = 1.1;
    constexpr double kNearlyAsRepeated = 0.97, kNearlyAsSalient = 0.9;
    const double span = 8 * grid.period / hop;
    std::vector<Pulse> pulses{PulseOf(a, curve, grid.period / hop, span)};
    for (double related : {2.0 / 3, 3.0 / 4, 4.0 / 3, 3.0 / 2})
        pulses.push_back(PulseOf(a, curve, related * grid.period / hop, span));
    const auto keptMore = [&](const Pulse& p, const Pulse& than) {
        return p.repeated > kClearlyMore * than.repeated ||
               (p.repeated >= than.repeated && p.salience > kStandsOutMore * than.salience);
    };
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < pulses.size(); ++i)
        if (keptMore(pulses[i], pulses[chosen])) chosen = i;
    // The beat divides the bar: where the one chosen does not (a dotted figure through the bar
    // lines, over drums that repeat each bar), the related pulse that does and that the curve
    // repeats after most; where none does, the answer is unsure.
    bool barless = false;
    if (const std::optional<double> bar = BarOfTheCurve(a, hop);
        bar && !DividesTheBar(pulses[chosen].period, *bar)) {
        std::optional<std::size_t> dividing;
        for (std::size_t i = 0; i < pulses.size(); ++i)
            if (DividesTheBar(pulses[i].period, *bar) &&
                (!dividing || pulses[i].repeated > pulses[*dividing].repeated))
                dividing = i;
        if (dividing) chosen = *dividing;
        barless = !dividing;
    }
    const Pulse& beat = pulses[chosen];
    const bool ambiguous =
        barless || std::any_of(pulses.begin(), pulses.end(), [&](const Pulse& p) {
            return &p != &beat && p.repeated >= kNearlyAsRepeated * beat.repeated &&
                   p.salience >= kNearlyAsSalient * beat.salience;
        });
    if (chosen == 0) return {std::nullopt, ambiguous};
    BeatGrid other = grid;
    other.period = beat.period * hop;
    const std::optional<BeatGrid> refined = Refined(other, onsets, blockSeconds);
    return {refined, refined ? ambiguous : false};
}

// Doubled or halved into the range.
double InsideRange(double bpm, TempoRange range) {
    // Room for the last digits of a song at a bound itself.
    while (bpm < range.lowest * 0.999) bpm *= 2;
    while (bpm > range.highest * 1.001) bpm /= 2;
    return bpm;
}

// The likeliest grid among the curve's own periods that the music stands out on, and its
// confidence; none where none does. `lags` is the curve's Autocorrelation, kFineSpanSeconds of it.
std::pair<std::optional<BeatGrid>, double> FromTheCurve(const std::vector<double>& curve,
                                                        const std::vector<double>& lags, double hop,
                                                        const std::vector<float>& onsets,
                                                        double blockSeconds, ProgressSink& sink) {
    for (double period : CurvePeriods(lags, hop)) {
        sink.Working();
        const BeatGrid guess{FinePeriod(lags, period) * hop, 0, 0, 0, 0, 0};
        // The fine onsets place the beats where they line up along the song; where many fall
        // beside the grid (a wall of guitars), the curve's period is the closer.
        BeatGrid grid = Refined(guess, onsets, blockSeconds).value_or(guess);
        if (OnGridShare(grid) < kLinedUp) grid.period = guess.period;
        const double confidence =
            Confidence(BeatSalience(curve, grid.period / hop, grid.firstBeat / hop));
        if (confidence >= kLeastConfidence) return {grid, confidence};
    }
    return {std::nullopt, 0};
}

// `tempo` at the metrical level of `level`, the nearer of its simple relatives.
double AtLevelOf(double tempo, double level) {
    double best = tempo;
    for (double ratio : {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 1.0, 4.0 / 3, 1.5, 2.0, 3.0, 4.0})
        if (std::fabs(std::log(tempo * ratio / level)) < std::fabs(std::log(best / level)))
            best = tempo * ratio;
    return best;
}

}  // namespace

TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink, TempoRange range) {
    const SongOnsets song = ReadSongOnsets(path, sink);
    const TempoEstimate estimate = TempoOf(song, sink, range);
    sink.Finished();
    return estimate;
}

TempoEstimate TempoOf(const SongOnsets& song, ProgressSink& sink, TempoRange range) {
    const double hop = song.tracker->hopSeconds();
    const std::vector<double>& curve = song.curve;
    const std::vector<float>& onsets = song.onsets.values();
    const std::vector<double> beats = song.tracker->Beats();
    sink.Working();
    if (beats.size() < 8 || HasNoAttacks(song.onsets.energies()))
        throw TempoNotFound(kNoSteadyTempo);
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
    // The curve's autocorrelation, made once, as far as a step reads it.
    std::vector<double> lags;
    const auto lagsUpTo = [&](std::size_t count) -> const std::vector<double>& {
        if (lags.size() <= count) lags = Autocorrelation(curve, count);
        return lags;
    };
    if (!grid)
        std::tie(grid, confidence) =
            FromTheCurve(curve, lagsUpTo(static_cast<std::size_t>(kFineSpanSeconds / hop)), hop,
                         onsets, block, sink);
    if (!grid) throw TempoNotFound(kNoSteadyTempo);
    const MetricalLevel level =
        RelatedPulse(*grid, curve, lagsUpTo(RelatedPulseLags(*grid, hop)), hop, onsets, block);
    if (level.other) {
        grid = level.other;
        confidence = Confidence(BeatSalience(curve, grid->period / hop, grid->firstBeat / hop));
    }
    // Two related pulses nearly as strong, or none that divides the bar: an answer, said to be
    // unsure.
    if (level.ambiguous) confidence = std::min(confidence, kSureAbove);
    const std::optional<BeatGrid> half = HalfOf(*grid, onsets, block);
    const HalfBeat halfBeat = 2 * 60 / grid->period <= range.highest * 1.001
                                  ? HowTheHalfBeatIsKept(*grid, half, curve, hop)
                                  : HalfBeat::kNotKept;
    const bool twiceAsFast = halfBeat != HalfBeat::kNotKept;
    // Both levels inside the range and nothing but the places to choose by: a drum loop at 84
    // with busy hats reads as well at 168, and which the song is written at is a doubt.
    if (halfBeat == HalfBeat::kKeptOnPlacesOnly && 60 / grid->period >= range.lowest * 0.999)
        confidence = std::min(confidence, kSureAbove);
    double bpm = 60 / MeasuredPeriod(*grid, half, onsets, block) * (twiceAsFast ? 2 : 1);
    // A song that does not hold one tempo throughout: the one it holds longest, at the level
    // chosen, and said to be unsure.
    if (const std::optional<double> held = TempoHeldLongest(beats, curve, hop)) {
        bpm = AtLevelOf(*held, bpm);
        confidence = std::min(confidence, kSureAbove);
    }
    // Where the beat stands out too little, or only at a pulse the music does not keep as its
    // beat, any figure would be a guess.
    if (confidence < kLeastConfidence) throw TempoNotFound(kNoSteadyTempo);
    return {InsideRange(bpm, range), confidence};
}
