#include "analysis/BeatGrid.h"

#include <algorithm>
#include <cmath>

#include "analysis/NthSmallest.h"
#include "analysis/OnsetPeak.h"

namespace {

constexpr int kLeastBeats = 8;
constexpr double kOffGrid = 0.2;  // in periods
constexpr double kLeastReach = 0.05;

struct Line {
    double slope, intercept;
};

// Least squares of t against n, both centred first for accuracy over long songs.
std::optional<Line> FitLine(const std::vector<double>& n, const std::vector<double>& t) {
    const double count = static_cast<double>(n.size());
    double meanN = 0, meanT = 0;
    for (std::size_t i = 0; i < n.size(); ++i) {
        meanN += n[i];
        meanT += t[i];
    }
    meanN /= count;
    meanT /= count;
    double snn = 0, snt = 0;
    for (std::size_t i = 0; i < n.size(); ++i) {
        snn += (n[i] - meanN) * (n[i] - meanN);
        snt += (n[i] - meanN) * (t[i] - meanT);
    }
    if (!(snn > 0)) return std::nullopt;
    const double slope = snt / snn;
    return Line{slope, meanT - slope * meanN};
}

struct Place {
    double number;  // of the nearest beat of the grid
    double off;     // from it, in periods
};

Place PlaceOnLine(const Line& line, double time) {
    const double n = std::round((time - line.intercept) / line.slope);
    return {n, (time - (line.intercept + line.slope * n)) / line.slope};
}

// The offset from the grid, in blocks within half a period, at which the onsets of all beats
// add up to the most.
double StrongestPhase(const BeatGrid& grid, const std::vector<float>& onsets, double blocks) {
    const double period = grid.period / blocks;
    const double first = grid.firstBeat / blocks;
    double bestOffset = 0, bestSum = -1;
    for (double offset = -period / 2; offset < period / 2; offset += 1) {
        double sum = 0;
        for (double at = std::fmod(first + offset, period) + (first + offset < 0 ? period : 0);
             at < static_cast<double>(onsets.size()); at += period)
            sum += onsets[static_cast<std::size_t>(at)];
        if (sum > bestSum) {
            bestSum = sum;
            bestOffset = offset;
        }
    }
    return bestOffset;
}

// The beat numbers of the longest stretch of beats whose intervals are each close to a whole
// number of periods: the steadiest part of the song, which the first fit is anchored on.
void SteadiestStretch(const std::vector<double>& times, double period, std::vector<double>& numbers,
                      std::vector<double>& stretch) {
    std::size_t bestFrom = 0, bestTo = 0, from = 0;
    for (std::size_t i = 1; i <= times.size(); ++i) {
        bool steady = false;
        if (i < times.size()) {
            const double beats = (times[i] - times[i - 1]) / period;
            steady = beats > 0.5 && std::fabs(beats - std::round(beats)) < 0.1 && beats < 4.5;
        }
        if (!steady) {
            if (i - from > bestTo - bestFrom) {
                bestFrom = from;
                bestTo = i;
            }
            from = i;
        }
    }
    double n = 0;
    for (std::size_t i = bestFrom; i < bestTo; ++i) {
        if (i > bestFrom) n += std::round((times[i] - times[i - 1]) / period);
        numbers.push_back(n);
        stretch.push_back(times[i]);
    }
}

}  // namespace

std::optional<BeatGrid> RefineBeatGrid(const BeatGrid& grid, const std::vector<float>& onsets,
                                       double blockSeconds) {
    const double offset = StrongestPhase(grid, onsets, blockSeconds);
    const double period = grid.period / blockSeconds;
    const double first = grid.firstBeat / blockSeconds + offset;
    std::vector<OnsetPeak> peaks;
    int places = 0;
    const double start = -std::floor(first / period);
    for (double n = start; first + n * period < static_cast<double>(onsets.size()); ++n, ++places)
        if (const auto peak = OnsetPeakNear(onsets, first + n * period, 0.08 * period))
            peaks.push_back(*peak);
    if (peaks.empty()) return std::nullopt;
    // Where the beat pauses (an intro, a break), and on a grid that is not the beat's, the
    // strongest rise nearby is no beat: only peaks of a quarter of the strong beats' height count.
    std::vector<double> heights;
    for (const OnsetPeak& p : peaks) heights.push_back(p.height);
    const double least = NthSmallest(std::move(heights), peaks.size() * 9 / 10) / 4;
    std::vector<double> times;
    for (const OnsetPeak& p : peaks)
        if (p.height >= least) times.push_back(p.at * blockSeconds);
    std::optional<BeatGrid> refined = FitBeatGrid(times, grid.period);
    if (refined) refined->places = places;
    return refined;
}

std::vector<double> PeriodGuesses(const std::vector<double>& times) {
    // Periods of which many intervals are whole multiples: a tracker that misses beats leaves
    // multiples of the period, which a median or a mode would follow, and a beatless intro
    // leaves intervals of no period at all.
    std::vector<double> intervals;
    for (std::size_t i = 1; i < times.size(); ++i) intervals.push_back(times[i] - times[i - 1]);
    std::vector<std::pair<double, double>> scored;  // share explained, period
    for (double interval : intervals)
        for (int k = 1; k <= 8; ++k) {
            const double candidate = interval / k;
            if (candidate < 60.0 / 360) continue;
            double sum = 0;
            std::size_t explained = 0;
            for (double other : intervals) {
                const double multiple = std::round(other / candidate);
                if (multiple >= 1 && std::fabs(other / candidate - multiple) < 0.06) {
                    sum += other / multiple;
                    ++explained;
                }
            }
            const double share =
                static_cast<double>(explained) / static_cast<double>(intervals.size());
            if (share >= 0.5)
                scored.push_back({share + candidate * 1e-3, sum / static_cast<double>(explained)});
        }
    std::sort(scored.rbegin(), scored.rend());
    std::vector<double> guesses;
    for (const auto& [share, period] : scored) {
        const bool known = std::any_of(guesses.begin(), guesses.end(), [period = period](double g) {
            return std::fabs(g - period) < 0.02 * period;
        });
        if (!known) guesses.push_back(period);
        if (guesses.size() == 5) break;
    }
    return guesses;
}

std::optional<BeatGrid> FitBeatGrid(const std::vector<double>& times, double periodGuess) {
    if (static_cast<int>(times.size()) < kLeastBeats || !(periodGuess > 0)) return std::nullopt;
    std::vector<double> numbers, stretch;
    SteadiestStretch(times, periodGuess, numbers, stretch);
    if (static_cast<int>(stretch.size()) < kLeastBeats / 2) return std::nullopt;
    std::optional<Line> line = FitLine(numbers, stretch);
    if (!line || !(line->slope > 0)) return std::nullopt;
    // Grown outwards from the stretch, nearest beats first, each fit carrying the next: over a
    // long song a line from a short stretch alone would drift by whole beats.
    const double middle = (stretch.front() + stretch.back()) / 2;
    std::vector<double> byDistance(times);
    std::sort(byDistance.begin(), byDistance.end(), [middle](double a, double b) {
        return std::fabs(a - middle) < std::fabs(b - middle);
    });
    std::vector<double> grownNumbers, grownTimes;
    for (double t : byDistance) {
        const auto [n, off] = PlaceOnLine(*line, t);
        if (std::fabs(off) > kOffGrid) continue;
        grownNumbers.push_back(n);
        grownTimes.push_back(t);
        if (grownTimes.size() >= 2 && (grownTimes.size() & (grownTimes.size() - 1)) == 0)
            if (const auto grown = FitLine(grownNumbers, grownTimes); grown && grown->slope > 0)
                line = grown;  // refitted at 2, 4, 8, ... beats: the reach doubles each time
    }
    BeatGrid grid{};
    double reach = kOffGrid;
    for (int round = 0; round < 6; ++round) {
        std::vector<double> keptNumbers, keptTimes, offs;
        double squares = 0;
        for (double t : times) {
            const auto [n, off] = PlaceOnLine(*line, t);
            if (std::fabs(off) > reach) continue;
            offs.push_back(std::fabs(off));
            keptNumbers.push_back(n);
            keptTimes.push_back(t);
            squares += off * off;
        }
        if (static_cast<int>(keptTimes.size()) < kLeastBeats) return std::nullopt;
        grid = {line->slope,
                line->intercept,
                static_cast<int>(keptTimes.size()),
                static_cast<int>(times.size()),
                static_cast<int>(times.size()),
                std::sqrt(squares / static_cast<double>(keptTimes.size()))};
        line = FitLine(keptNumbers, keptTimes);
        if (!line || !(line->slope > 0)) return std::nullopt;
        // Then closer, by the beats' own spread (the median distance, which strays do not
        // widen): beats drifting onto the grid, as a tracker's guesses in a beatless intro do,
        // would tilt it.
        const double median = NthSmallest(std::move(offs), keptTimes.size() / 2);
        reach = std::clamp(4.5 * median, kLeastReach, kOffGrid);
    }
    grid.period = line->slope;
    grid.firstBeat = line->intercept;
    return grid;
}
