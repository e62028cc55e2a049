#include "analysis/BeatFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analysis/AboveLocalMean.h"
#include "analysis/NthSmallest.h"

namespace {

constexpr double kWidest = 1.4;         // an interval from period / kWidest to period x kWidest
constexpr double kSteepestStep = 1.15;  // from one interval to the next at most
// What a change of interval costs against the curve's value at a beat, in proportion to the
// change (so that a step costs no more taken at once than spread over beats, where each would be
// misplaced): a step of a tenth (a new section's tempo) about half a typical beat's worth, a
// hop's wobble nothing.
constexpr double kChangeCost = 5;
constexpr std::size_t kMeanReach = 8;  // values either side, for the curve's local mean
// The second pass keeps to the first's tempo, smoothed over kTempoReach beats either side, with
// this weight: where a part stresses the off-beats for a while, slipping onto them by a
// temporary change of tempo costs more than they give, as a listener keeps the beat once heard.
constexpr double kTempoCost = 500;
constexpr std::size_t kTempoReach = 8;

// The curve's rise above its local mean, in units of its typical rise at its peaks: a beat at a
// place where nothing rises costs, so that no path gains by beats between the beats.
std::vector<double> Rises(const std::vector<double>& curve) {
    std::vector<double> rises = AboveLocalMean(curve, kMeanReach);
    std::vector<double> positive;
    for (double r : rises)
        if (r > 0) positive.push_back(r);
    const double typical = positive.empty() ? 0 : NthSmallest(positive, positive.size() * 9 / 10);
    if (typical > 0)
        for (double& r : rises) r /= typical;
    return rises;
}

// One pass of the follower; with `tempo` (a period for each curve value), an interval away from
// it costs kTempoCost times its log ratio squared.
std::vector<double> Follow(const std::vector<double>& curve, double period,
                           const std::vector<double>& tempo) {
    const auto shortest = static_cast<std::size_t>(std::max(2.0, std::floor(period / kWidest)));
    const auto longest = static_cast<std::size_t>(std::ceil(period * kWidest));
    const std::size_t widths = longest - shortest + 1;
    const std::size_t count = curve.size();
    if (count <= longest) return {};
    const std::vector<double> rises = Rises(curve);
    // score[j][w]: the best path with a beat at j whose interval before is shortest + w; from[j][w]
    // the interval before that one (as its w), or -1 where the path starts at j. Only the last
    // `longest` rows of scores are needed.
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    const std::size_t rows = longest + 1;
    std::vector<double> score(rows * widths, kNone);
    std::vector<int16_t> from(count * widths, -1);
    const auto at = [&](std::size_t j, std::size_t w) -> double& {
        return score[(j % rows) * widths + w];
    };
    std::vector<double> cost(widths * widths);
    for (std::size_t w = 0; w < widths; ++w)
        for (std::size_t v = 0; v < widths; ++v) {
            const double d = static_cast<double>(shortest + w),
                         before = static_cast<double>(shortest + v);
            // A hop either way is the curve's resolution, not a change of tempo.
            const double change = std::max(0.0, std::fabs(d - before) - 1) / before;
            cost[w * widths + v] = d / before > kSteepestStep || before / d > kSteepestStep
                                       ? kNone
                                       : -kChangeCost * change;
        }
    double best = kNone;
    std::size_t bestJ = 0, bestW = 0;
    for (std::size_t j = 0; j < count; ++j) {
        for (std::size_t w = 0; w < widths; ++w) {
            const std::size_t d = shortest + w;
            double s = 0;  // a path may start at any beat
            int16_t came = -1;
            if (j >= d)
                for (std::size_t v = 0; v < widths; ++v) {
                    const double c = cost[w * widths + v];
                    if (c == kNone) continue;
                    const double before = at(j - d, v);
                    if (before == kNone) continue;
                    if (before + c > s) {
                        s = before + c;
                        came = static_cast<int16_t>(v);
                    }
                }
            s += rises[j];
            if (!tempo.empty()) {
                const double off = std::log(static_cast<double>(d) / tempo[j]);
                s -= kTempoCost * off * off;
            }
            at(j, w) = s;
            from[j * widths + w] = came;
            if (s > best) {
                best = s;
                bestJ = j;
                bestW = w;
            }
        }
    }
    std::vector<double> beats;
    for (std::size_t j = bestJ, w = bestW;;) {
        beats.push_back(static_cast<double>(j));
        const int16_t came = from[j * widths + w];
        if (came < 0) break;
        j -= shortest + w;
        w = static_cast<std::size_t>(came);
    }
    std::reverse(beats.begin(), beats.end());
    return beats;
}

// The tempo of followed beats at each curve value: the median of the intervals over kTempoReach
// beats on either side, which a slip of a few beats does not move and a ramp does.
std::vector<double> SmoothedTempo(const std::vector<double>& beats, std::size_t count) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
    std::vector<double> medians;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const std::size_t from = i > kTempoReach ? i - kTempoReach : 0;
        const std::size_t to = std::min(intervals.size(), i + kTempoReach + 1);
        const std::vector<double> around(intervals.begin() + static_cast<std::ptrdiff_t>(from),
                                         intervals.begin() + static_cast<std::ptrdiff_t>(to));
        medians.push_back(NthSmallest(around, around.size() / 2));
    }
    std::vector<double> tempo(count);
    std::size_t next = 1;
    for (std::size_t j = 0; j < count; ++j) {
        while (next + 1 < beats.size() && beats[next] <= static_cast<double>(j)) ++next;
        tempo[j] = medians[next - 1];
    }
    return tempo;
}

}  // namespace

std::vector<double> FollowBeats(const std::vector<double>& curve, double period) {
    const std::vector<double> first = Follow(curve, period, {});
    if (first.size() < 2) return first;
    return Follow(curve, period, SmoothedTempo(first, curve.size()));
}
