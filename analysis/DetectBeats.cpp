#include "analysis/DetectBeats.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/BeatLine.h"
#include "analysis/BeatSalience.h"
#include "analysis/DetectTempo.h"
#include "analysis/NthSmallest.h"
#include "analysis/OnsetPeak.h"
#include "analysis/SongOnsets.h"

namespace {

constexpr std::size_t kStretchBeats = 16;  // a stretch of the song that keeps about one tempo
constexpr double kFirstReach = 0.040;      // seconds around a tracked beat: its attack lies there
constexpr double kSecondReach = 0.015;     // around the shared offset
constexpr long kNeighbours = 4;            // on either side, for the line a beat should be near
constexpr double kStray = 0.012;           // seconds off that line: not the beat's own attack

// Whether the tracked beats stand out of the curve: in stretches of kStretchBeats, half of them
// overlapping, each with its own period, at least half as clearly as a song's steady beat, in
// four stretches of five. Where the tracker loses the beat for longer, it comes back at another
// phase, and a straightened copy would jump there.
bool BeatsCanBeFollowed(const std::vector<double>& beats, const std::vector<double>& curve,
                        double hop, ProgressSink& sink) {
    std::vector<double> confidences;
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
        confidences.push_back(Confidence(
            BeatSalience(stretch, period / hop, first / hop - static_cast<double>(begin))));
    }
    if (confidences.empty()) return false;
    return NthSmallest(confidences, confidences.size() / 5) >= kLeastConfidence;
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
    for (std::size_t i = first; i < end; ++i)
        placed.push_back(attack(i) ? peaks[i]->at * block : beats[i] + offset);
    return placed;
}

// Where the sound gets louder, at each block: the log of the energy over the next kSpan blocks
// against the kSpan before. Spans of 12 ms hold a kick's lowest cycle, whose single blocks
// rise and fall with its waveform; the curve peaks where an attack begins.
std::vector<float> AttackCurve(const std::vector<float>& energies) {
    constexpr std::size_t kSpan = 8;
    constexpr double kFloor = 1e-9;
    std::vector<double> sums{0};
    for (float e : energies) sums.push_back(sums.back() + e);
    std::vector<float> curve(energies.size(), 0.0f);
    for (std::size_t j = kSpan; j + kSpan <= energies.size(); ++j) {
        const double after = sums[j + kSpan] - sums[j], before = sums[j] - sums[j - kSpan];
        curve[j] =
            static_cast<float>(std::max(0.0, std::log((after + kFloor) / (before + kFloor))));
    }
    return curve;
}

// The tracked beats from the first to the last that the onset curve stands out at (a third of
// its value at the song's beats or more, within a hop): the tracker goes on beating through a
// lead-in and a tail of held sound, whose fine onsets rise all the time.
std::vector<double> WithinTheBeat(const std::vector<double>& beats,
                                  const std::vector<double>& curve, double hop) {
    const auto at = [&](double beat) {
        const auto h = static_cast<std::size_t>(std::lround(beat / hop));
        double value = 0;
        for (std::size_t j = h > 0 ? h - 1 : 0; j <= h + 1 && j < curve.size(); ++j)
            value = std::max(value, curve[j]);
        return value;
    };
    std::vector<double> values;
    for (double beat : beats) values.push_back(at(beat));
    const double least = NthSmallest(values, values.size() / 2) / 3;
    std::size_t first = 0, end = beats.size();
    while (first < end && values[first] < least) ++first;
    while (end > first && values[end - 1] < least) --end;
    return {beats.begin() + static_cast<std::ptrdiff_t>(first),
            beats.begin() + static_cast<std::ptrdiff_t>(end)};
}

// A line through a beat's neighbours (by least squares over beat numbers), at the beat: with
// the neighbours that stray from the line themselves left out one by one, so that one misplaced
// beat does not bend it. None where fewer than three neighbours stay.
std::optional<double> LineThroughNeighbours(const std::vector<double>& beats, long i) {
    const auto count = static_cast<long>(beats.size());
    std::vector<long> used;
    for (long j = std::max(0L, i - kNeighbours); j <= std::min(count - 1, i + kNeighbours); ++j)
        if (j != i) used.push_back(j);
    while (used.size() >= 3) {
        const BeatLine line = LineThroughBeats(beats, used, i);
        const auto off = [&](long j) {
            return std::fabs(beats[static_cast<std::size_t>(j)] - line.AtBeat(i, j));
        };
        const auto worst = std::max_element(used.begin(), used.end(),
                                            [&](long a, long b) { return off(a) < off(b); });
        if (off(*worst) <= kStray) return line.at;
        used.erase(worst);
    }
    return std::nullopt;
}

// Each beat that strays from the line through its neighbours by more than kStray goes onto the
// line: its attack was another part's (a fill, a chord pushed ahead, a hi-hat), and a copy
// straightened on it would move the music around it. A player's own push or lag of a few ms
// stays.
std::vector<double> StraysOnTheLine(const std::vector<double>& beats) {
    std::vector<double> result = beats;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const auto line = LineThroughNeighbours(beats, static_cast<long>(i));
        if (line && std::fabs(beats[i] - *line) > kStray) result[i] = *line;
    }
    return result;
}

}  // namespace

std::vector<double> DetectBeats(const std::string& path, ProgressSink& sink) {
    const SongOnsets song = ReadSongOnsets(path, sink);
    const std::vector<double> tracked = song.tracker->Beats();
    sink.Working();
    if (tracked.size() < kStretchBeats ||
        !BeatsCanBeFollowed(tracked, song.curve, song.tracker->hopSeconds(), sink))
        throw TempoNotFound(kNoSteadyTempo);
    const std::vector<float> onsets = AttackCurve(song.onsets.energies());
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
        StraysOnTheLine(OnAttacks(WithinTheBeat(tracked, song.curve, song.tracker->hopSeconds()),
                                  onsets, block, offset, kSecondReach));
    if (beats.size() < 2) throw TempoNotFound(kNoSteadyTempo);
    // Never out of order, never before the song.
    for (std::size_t i = 0; i < beats.size(); ++i)
        beats[i] = std::max(beats[i], i > 0 ? beats[i - 1] + block : 0.0);
    sink.Finished();
    return beats;
}
