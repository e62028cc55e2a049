#include "analysis/DetectBeats.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/AttackCurve.h"
#include "analysis/BeatCurve.h"
#include "analysis/BeatFollower.h"
#include "analysis/BeatSalience.h"
#include "analysis/CurveAtBeat.h"
#include "analysis/DetectTempo.h"
#include "analysis/NthSmallest.h"
#include "analysis/OnsetPeak.h"
#include "analysis/SongOnsets.h"

namespace {

constexpr std::size_t kStretchBeats = 16;  // a stretch of the song that keeps about one tempo
constexpr double kFirstReach = 0.040;      // seconds around a tracked beat: its attack lies there
constexpr double kSecondReach = 0.015;     // around the shared offset
constexpr long kNeighbours = 4;            // on either side, for the curve a beat should be near
constexpr double kStray = 0.012;           // seconds off that curve: not the beat's own attack
constexpr double kOffTheGrid = 0.045;      // seconds: a player's scatter never, a lost beat always
constexpr double kLeastShare = 0.5;        // of the song with beats, else too few to follow

// The share of the song (0 to 1) in which the beats stand out of the curve: of its stretches of
// kStretchBeats, half of them overlapping, each with its own period, those where the beats do at
// least half as clearly as a song's steady beat. The rest is a break, a pad, a spoken part, or
// sound without a beat.
double ShareWithBeats(const std::vector<double>& beats, const std::vector<double>& curve,
                      double hop, ProgressSink& sink) {
    std::size_t stretches = 0, standingOut = 0;
    for (std::size_t from = 0; from + kStretchBeats <= beats.size(); from += kStretchBeats / 2) {
        sink.Working();
        const double first = beats[from], last = beats[from + kStretchBeats - 1];
        const double period = (last - first) / (kStretchBeats - 1);
        const auto begin = static_cast<std::size_t>(std::max(0.0, (first - period / 2) / hop));
        const auto end =
            std::min(curve.size(), static_cast<std::size_t>((last + period / 2) / hop) + 1);
        if (end <= begin) continue;
        const std::vector<double> stretch(curve.begin() + static_cast<std::ptrdiff_t>(begin),
                                          curve.begin() + static_cast<std::ptrdiff_t>(end));
        ++stretches;
        standingOut +=
            Confidence(BeatSalience(stretch, period / hop,
                                    first / hop - static_cast<double>(begin))) >= kLeastConfidence;
    }
    return stretches > 0 ? static_cast<double>(standingOut) / static_cast<double>(stretches) : 0;
}

// The refusal of a song with too few beats in all, saying how much of it had some.
TempoNotFound TooFewBeats(double share) {
    if (share <= 0) return TempoNotFound(kNoSteadyTempo);
    return TempoNotFound(std::string(kNoSteadyTempo) + ": Schläge nur in " +
                         std::to_string(static_cast<int>(std::lround(share * 100))) +
                         " % des Lieds");
}

// A break (kBreakBeats, two bars, or more beats in a row without an attack) carried at the tempo
// around it: its beats evenly between the heard beats on either side, as many as the period there
// fits (the median of up to four heard intervals on either side). Nothing guides the follower
// there, and it may have drifted through it.
std::vector<double> CarriedThroughBreaks(const std::vector<double>& beats,
                                         const std::vector<bool>& heard) {
    constexpr std::size_t kBreakBeats = 8;
    std::vector<double> carried;
    std::size_t i = 0;
    while (i < beats.size()) {
        if (heard[i] || carried.empty()) {
            carried.push_back(beats[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < beats.size() && !heard[end]) ++end;
        if (end - i < kBreakBeats || end == beats.size()) {
            carried.insert(carried.end(), beats.begin() + static_cast<std::ptrdiff_t>(i),
                           beats.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
            continue;
        }
        std::vector<double> intervals;
        for (std::size_t k = i - 1; k >= 1 && i - k <= 4 && heard[k] && heard[k - 1]; --k)
            intervals.push_back(beats[k] - beats[k - 1]);
        for (std::size_t k = end + 1; k < beats.size() && k <= end + 4 && heard[k] && heard[k - 1];
             ++k)
            intervals.push_back(beats[k] - beats[k - 1]);
        const double from = carried.back(), to = beats[end];
        const double period = intervals.empty() ? (to - from) / static_cast<double>(end - i + 1)
                                                : NthSmallest(intervals, intervals.size() / 2);
        const long count = std::max(1L, std::lround((to - from) / period));
        for (long k = 1; k < count; ++k)
            carried.push_back(from +
                              (to - from) * static_cast<double>(k) / static_cast<double>(count));
        i = end;
    }
    return carried;
}

// Each beat on the strongest attack within `reach` of its tracked time moved by `offset`, where
// one rises at a quarter of the strong beats' height or more; elsewhere (a rest, a break) the
// tracked time moved by `offset`. The tracker goes on beating through a lead-in and a tail
// without attacks: those beats are left out.
std::vector<double> OnAttacks(const std::vector<double>& beats, const std::vector<float>& onsets,
                              double block, double offset, double reach) {
    std::vector<std::optional<OnsetPeak>> peaks;
    std::vector<double> heights;
    for (double beat : beats) {
        peaks.push_back(OnsetPeakNear(onsets, (beat + offset) / block, reach / block));
        if (peaks.back()) heights.push_back(peaks.back()->height);
    }
    const double least = heights.empty() ? 0 : NthSmallest(heights, heights.size() * 9 / 10) / 4;
    const auto attack = [&](std::size_t i) { return peaks[i] && peaks[i]->height >= least; };
    // At the ends, only a beat as strong as the song's beats are, a beat's length from the next:
    // a held chord's swell or a last bass note is no beat of the song.
    const auto strong = [&](std::size_t i) { return peaks[i] && peaks[i]->height >= 2 * least; };
    const auto inStep = [&](std::size_t i, std::size_t next, std::size_t after) {
        const double gap = std::fabs(beats[next] - beats[i]);
        const double beat = std::fabs(beats[after] - beats[next]);
        return std::fabs(gap - beat) < 0.2 * beat;
    };
    std::size_t first = 0, end = beats.size();
    while (end - first > 3 && !(strong(first) && inStep(first, first + 1, first + 2))) ++first;
    while (end - first > 3 && !(strong(end - 1) && inStep(end - 1, end - 2, end - 3))) --end;
    std::vector<double> placed;
    std::vector<bool> heard;
    for (std::size_t i = first; i < end; ++i) {
        placed.push_back(attack(i) ? peaks[i]->at * block : beats[i] + offset);
        heard.push_back(attack(i));
    }
    return CarriedThroughBreaks(placed, heard);
}

// The tracked beats from the first to the last that the onset curve stands out at (a third of
// its value at the song's beats or more, within a hop): the tracker goes on beating through a
// lead-in and a tail of held sound, whose fine onsets rise all the time.
std::vector<double> WithinTheBeat(const std::vector<double>& beats,
                                  const std::vector<double>& curve, double hop) {
    std::vector<double> values;
    for (double beat : beats) values.push_back(CurveAtBeat(curve, beat, hop));
    const double least = NthSmallest(values, values.size() / 2) / 3;
    std::size_t first = 0, end = beats.size();
    while (first < end && values[first] < least) ++first;
    while (end > first && values[end - 1] < least) --end;
    return {beats.begin() + static_cast<std::ptrdiff_t>(first),
            beats.begin() + static_cast<std::ptrdiff_t>(end)};
}

// A curve through some of a beat's neighbours (BeatCurve), from `from` to `to`, at the beat:
// with the neighbours that stray from it themselves left out one by one, so that one misplaced
// beat does not bend it. None where fewer than four neighbours stay.
std::optional<double> CurveThroughNeighbours(const std::vector<double>& beats, long i, long from,
                                             long to) {
    const auto count = static_cast<long>(beats.size());
    std::vector<long> used;
    for (long j = std::max(0L, from); j <= std::min(count - 1, to); ++j)
        if (j != i) used.push_back(j);
    while (used.size() >= 4) {
        const BeatCurve curve = CurveThroughBeats(beats, used, i);
        const auto off = [&](long j) {
            return std::fabs(beats[static_cast<std::size_t>(j)] - curve.AtBeat(j));
        };
        const auto worst = std::max_element(used.begin(), used.end(),
                                            [&](long a, long b) { return off(a) < off(b); });
        if (off(*worst) <= kStray) return curve.at;
        used.erase(worst);
    }
    return std::nullopt;
}

// Each beat that strays from the curve through its neighbours by more than kStray goes onto the
// curve: its attack was another part's (a fill, a chord pushed ahead, a hi-hat), and a copy
// straightened on it would move the music around it. A player's own push or lag of a few ms
// stays, and so does a beat at a new tempo's start: it keeps to the curve through the neighbours
// on one side, the ones before it or the ones after.
std::vector<double> StraysOnTheCurve(const std::vector<double>& beats) {
    std::vector<double> result = beats;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const auto at = static_cast<long>(i);
        const auto curve = CurveThroughNeighbours(beats, at, at - kNeighbours, at + kNeighbours);
        if (!curve || std::fabs(beats[i] - *curve) <= kStray) continue;
        const auto keeps = [&](std::optional<double> side) {
            return side && std::fabs(beats[i] - *side) <= kStray;
        };
        if (keeps(CurveThroughNeighbours(beats, at, at - 2 * kNeighbours, at - 1)) ||
            keeps(CurveThroughNeighbours(beats, at, at + 1, at + 2 * kNeighbours)))
            continue;
        result[i] = *curve;
    }
    return result;
}

// Whether a beat whose attack strays from its neighbours goes onto the curve through them (the
// beats of a song) or stays on its attack (a copy's beats, checked for where they leave the grid).
enum class Strays { kOnTheCurve, kOnTheirAttacks };

// The beats of a song read already, followed at `period` seconds a beat.
// `attacks` is the song's AttackCurve.
std::vector<double> BeatsOf(const SongOnsets& song, const std::vector<float>& attacks,
                            double period, Strays strays, ProgressSink& sink) {
    const double hop = song.tracker->hopSeconds();
    std::vector<double> tracked;
    for (double at : FollowBeats(song.curve, period / hop)) tracked.push_back(at * hop);
    if (tracked.size() < kStretchBeats) throw TempoNotFound(kNoSteadyTempo);
    if (const double share = ShareWithBeats(tracked, song.curve, hop, sink); share < kLeastShare)
        throw TooFewBeats(share);
    const std::vector<float>& onsets = attacks;
    const double block = song.blockSeconds();
    // The tracker's beats lie on its hops, late or early by the same amount through a song: that
    // shared offset, from each beat's nearest attack, and then each beat's attack near it.
    std::vector<double> offsets;
    for (double beat : tracked)
        if (const auto peak = OnsetPeakNear(onsets, beat / block, kFirstReach / block))
            offsets.push_back(peak->at * block - beat);
    if (offsets.empty()) throw TempoNotFound(kNoSteadyTempo);
    const double offset = NthSmallest(offsets, offsets.size() / 2);
    std::vector<double> beats =
        OnAttacks(WithinTheBeat(tracked, song.curve, hop), onsets, block, offset, kSecondReach);
    if (strays == Strays::kOnTheCurve) beats = StraysOnTheCurve(beats);
    if (beats.size() < 2) throw TempoNotFound(kNoSteadyTempo);
    // Never out of order, never before the song.
    for (std::size_t i = 0; i < beats.size(); ++i)
        beats[i] = std::max(beats[i], i > 0 ? beats[i - 1] + block : 0.0);
    return beats;
}

}  // namespace

std::vector<double> DetectBeats(const std::string& path, ProgressSink& sink, TempoRange range) {
    const SongOnsets song = ReadSongOnsets(path, sink);
    sink.Working();
    if (HasNoAttacks(song.onsets.energies())) throw TempoNotFound(kNoSteadyTempo);
    // The beat at the level the song's tempo is read at; where none is read (too little of the
    // song keeps a beat), the tracker's, for the refusal to say how much.
    double period = 0;
    try {
        period = 60 / TempoOf(song, sink, range).bpm;
    } catch (const TempoNotFound&) {
        const std::vector<double> trackerBeats = song.tracker->Beats();
        if (trackerBeats.size() < kStretchBeats) throw TempoNotFound(kNoSteadyTempo);
        std::vector<double> intervals;
        for (std::size_t i = 1; i < trackerBeats.size(); ++i)
            intervals.push_back(trackerBeats[i] - trackerBeats[i - 1]);
        period = NthSmallest(intervals, intervals.size() / 2);
    }
    std::vector<double> beats =
        BeatsOf(song, AttackCurve(song.onsets.energies()), period, Strays::kOnTheCurve, sink);
    sink.Finished();
    return beats;
}

std::optional<double> WhereTheGridIsLeft(const RecordFile& file, double bpm, double from, double to,
                                         ProgressSink& sink) {
    const SongOnsets song = ReadSongOnsets(file, sink);
    const double period = 60 / bpm;
    const std::vector<float> attacks = AttackCurve(song.onsets.energies());
    const std::vector<double> beats = BeatsOf(song, attacks, period, Strays::kOnTheirAttacks, sink);
    std::vector<double> phases;
    for (double b : beats) phases.push_back(std::remainder(b - beats.front(), period));
    const double phase = NthSmallest(phases, phases.size() / 2);
    const double block = song.blockSeconds();
    const auto attackNear = [&](double at, double reach) {
        return OnsetPeakNear(attacks, at / block, reach / block);
    };
    // Only what is heard counts: through a break the beats go on where nothing is played.
    std::vector<double> heights;
    for (double b : beats)
        if (const auto peak = attackNear(b, kSecondReach)) heights.push_back(peak->height);
    if (heights.empty()) return std::nullopt;
    const double least = NthSmallest(heights, heights.size() * 9 / 10) / 4;
    const auto heard = [&](const std::optional<OnsetPeak>& peak) {
        return peak && peak->height >= least;
    };
    // Two heard beats in a row, short of the path's last two bars: there the follower has no
    // beats after to hold it, and the beat that was lost stays lost.
    constexpr std::size_t kLostBeats = 2, kPathEnd = 8;
    std::size_t run = 0;
    for (std::size_t i = 0; i + kPathEnd < beats.size(); ++i) {
        sink.Working();
        const double place = beats[i] - std::remainder(phases[i] - phase, period);
        if (place < from - period / 2 || place > to + period / 2) continue;
        if (!heard(attackNear(beats[i], kSecondReach))) continue;
        // A beat a tenth or more from the copy's period after the one before is the follower's
        // own change of tempo in a copy made steady, not the copy's.
        if (i > 0 && std::fabs(beats[i] - beats[i - 1] - period) > 0.1 * period) continue;
        run = std::fabs(beats[i] - place) > kOffTheGrid ? run + 1 : 0;
        if (run == kLostBeats) return place - period * static_cast<double>(kLostBeats - 1);
    }
    sink.Finished();
    return std::nullopt;
}
