#include "listening/TempoListener.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/AboveLocalMean.h"
#include "analysis/BeatSalience.h"
#include "analysis/DetectTempo.h"
#include "analysis/SongOnsets.h"

namespace {

constexpr double kKeptSeconds = 20;   // the longest run of beats a tempo is measured over
constexpr double kRecentSeconds = 6;  // the pulse is chosen from
constexpr double kFirstLookSeconds = 2.5;
constexpr double kSlowest = 60, kFastest = 240, kStep = 0.25;  // BPM of the pulses looked for
// Below -70 dBFS for 1.5 s: silence, whatever the curve makes of the hiss.
constexpr double kSilentBelow = 1e-7;
constexpr double kQuietSeconds = 1.5;
constexpr double kHeldSeconds = 2;

// The rises of the curve above its mean over about 0.1 s either side, correlated with themselves
// at each lag up to `lags` (the mean product over the pairs a lag has), lag 0 as 1; empty where
// nothing rises.
std::vector<double> Autocorrelation(const std::vector<double>& curve, std::size_t lags) {
    std::vector<double> rises = AboveLocalMean(curve, 8);
    for (double& r : rises) r = std::max(0.0, r);
    std::vector<double> a;
    for (std::size_t lag = 0; lag <= lags && lag < rises.size(); ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < rises.size(); ++i) sum += rises[i] * rises[i + lag];
        a.push_back(sum / static_cast<double>(rises.size() - lag));
    }
    if (a.empty() || !(a[0] > 0)) return {};
    const double zero = a[0];
    for (double& v : a) v /= zero;
    return a;
}

// The autocorrelation at `lag`, at its best within a hop (human timing).
double Correlation(const std::vector<double>& a, double lag) {
    const auto at = static_cast<std::size_t>(std::lround(lag));
    double best = 0;
    for (std::size_t j = at - 1; j <= at + 1 && j < a.size(); ++j) best = std::max(best, a[j]);
    return best;
}

// How much the curve repeats after each whole number of `period`s up to `span` (in hops), and
// after the likeliest bar of it (two, three or four of them) as far as `a` reaches: a dotted
// pulse that the music repeats after about as often as after its beat (a bossa nova's figure)
// divides no bar.
double Repetition(const std::vector<double>& a, double period, double span) {
    double sum = 0;
    int count = 0;
    for (double lag = period; lag <= span; lag += period, ++count) sum += Correlation(a, lag);
    double bar = 0;
    for (int beats = 2; beats <= 4 && beats * period + 1 < static_cast<double>(a.size()); ++beats)
        bar = std::max(bar, Correlation(a, beats * period));
    return count > 0 ? sum / count + bar : 0;
}

double InsideRange(double bpm, TempoRange range) {
    while (bpm < range.lowest * 0.999) bpm *= 2;
    while (bpm > range.highest * 1.001) bpm /= 2;
    return bpm;
}

// The pulse, in BPM inside the range, that `recent` repeats after most; `previous` where it, or
// an octave of it, repeats nearly as much (a pulse once heard is kept, as a listener keeps it).
// None where the curve holds no rises.
std::optional<double> Pulse(const std::vector<double>& recent, double hop, TempoRange range,
                            std::optional<double> previous) {
    constexpr double kNearly = 0.7, kSame = 0.03;
    const double span = std::min(3.0 / hop, static_cast<double>(recent.size()) / 2);
    const double barSpan = std::min(4.0 / hop, static_cast<double>(recent.size()) * 2 / 3);
    const std::vector<double> a = Autocorrelation(recent, static_cast<std::size_t>(barSpan) + 2);
    if (a.empty()) return std::nullopt;
    const auto score = [&](double bpm) { return Repetition(a, 60 / bpm / hop, span); };
    // The best score within `share` of `bpm`.
    const auto bestNear = [&](double bpm, double share) {
        double best = 0;
        for (double b = bpm * (1 - share); b <= bpm * (1 + share); b += kStep / 2)
            best = std::max(best, score(b));
        return best;
    };
    double best = 0, bestBpm = 0;
    for (double bpm = kSlowest; bpm <= kFastest; bpm += kStep)
        if (const double s = score(bpm); s > best) best = s, bestBpm = bpm;
    if (!(best > 0)) return std::nullopt;
    const double chosen = InsideRange(bestBpm, range);
    if (!previous || std::fabs(chosen / *previous - 1) <= kSame) return chosen;
    double kept = 0;
    for (double octave : {*previous / 2, *previous, *previous * 2})
        if (octave >= kSlowest && octave <= kFastest)
            kept = std::max(kept, bestNear(octave, kSame));
    return kept >= kNearly * best ? *previous : chosen;
}

// The place of the curve's peak near `at` (within `reach`, the nearer the likelier), between
// hops; none where no peak there stands out of the beat around it.
std::optional<double> PeakNear(const std::vector<double>& curve, double at, double reach,
                               double period) {
    constexpr double kStandsOut = 1.5;  // times the mean over a beat around it
    const auto from = static_cast<std::ptrdiff_t>(std::max(1.0, std::ceil(at - reach)));
    const auto to = static_cast<std::ptrdiff_t>(
        std::min(static_cast<double>(curve.size()) - 2, std::floor(at + reach)));
    std::ptrdiff_t peak = -1;
    double likeliest = 0;
    for (std::ptrdiff_t i = from; i <= to; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (curve[u] < curve[u - 1] || curve[u] < curve[u + 1]) continue;
        const double off = (static_cast<double>(i) - at) / reach;
        if (const double likely = curve[u] * (1 - 0.5 * off * off); likely > likeliest)
            likeliest = likely, peak = i;
    }
    if (peak < 0) return std::nullopt;
    const auto half = static_cast<std::ptrdiff_t>(period / 2);
    const auto around = static_cast<std::ptrdiff_t>(curve.size());
    double sum = 0;
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, peak - half),
                         last = std::min(around - 1, peak + half);
    for (std::ptrdiff_t i = first; i <= last; ++i) sum += curve[static_cast<std::size_t>(i)];
    const auto p = static_cast<std::size_t>(peak);
    if (curve[p] < kStandsOut * sum / static_cast<double>(last - first + 1)) return std::nullopt;
    const double before = curve[p - 1], top = curve[p], after = curve[p + 1];
    const double bend = before - 2 * top + after;
    return static_cast<double>(peak) + (bend < 0 ? 0.5 * (before - after) / bend : 0);
}

// A straight line through beats by least squares over their numbers, added one at a time.
class BeatLine {
public:
    void Add(double number, double place) {
        ++n_, k_ += number, x_ += place, kk_ += number * number, kx_ += number * place;
    }
    int count() const { return n_; }
    double slope() const { return (n_ * kx_ - k_ * x_) / (n_ * kk_ - k_ * k_); }
    double At(double number) const { return (x_ - slope() * k_) / n_ + slope() * number; }

private:
    int n_ = 0;
    double k_ = 0, x_ = 0, kk_ = 0, kx_ = 0;
};

struct HeardBeat {
    long number;   // counted back from the newest
    double place;  // in curve values
};

struct BeatRun {
    std::vector<HeardBeat> beats;  // newest first
    BeatLine line;
};

// The beats of the pulse of `period` values, followed back from the newest at the fold's
// strongest phase, each looked for where the line through those after it puts it, until several
// in a row are missing or fall beside it.
BeatRun FollowBack(const std::vector<double>& curve, std::size_t recent, double period) {
    constexpr int kMostMissing = 4;
    constexpr int kLined = 4;    // beats after which the line places the next
    constexpr int kSettled = 6;  // and narrows its tolerance
    const std::vector<double> latest(curve.end() - static_cast<std::ptrdiff_t>(recent),
                                     curve.end());
    const BeatFold fold = FoldOntoBeat(latest, period, 0);
    const auto strongest = std::max_element(fold.begin(), fold.end()) - fold.begin();
    const double start = static_cast<double>(curve.size() - recent) +
                         (static_cast<double>(strongest) + 0.5) / 16 * period;
    // The newest beat whose peak has been heard whole.
    const double newest = static_cast<double>(curve.size()) - 3;
    double predicted = start + std::floor((newest - start) / period) * period;
    BeatRun run;
    int missing = 0;
    for (long k = 0; predicted >= 1 && missing <= kMostMissing; ++k) {
        const double reach = 0.1 * period;
        const double tolerance = run.line.count() >= kSettled ? 0.06 * period : reach;
        const std::optional<double> peak = PeakNear(curve, predicted, reach, period);
        if (peak && std::fabs(*peak - predicted) <= tolerance) {
            run.beats.push_back({k, *peak});
            run.line.Add(static_cast<double>(k), *peak);
            missing = 0;
        } else {
            ++missing;
        }
        // A line through fewer beats would carry one beat's human timing into the tempo.
        if (run.line.count() >= kLined)
            predicted = run.line.At(static_cast<double>(k + 1));
        else if (run.beats.empty())
            predicted -= period;
        else
            predicted = run.beats.back().place -
                        period * static_cast<double>(k + 1 - run.beats.back().number);
    }
    return run;
}

struct FollowedPulse {
    BeatRun run;
    double period;  // in curve values, as the run's line measures it
    double salience;
    double heard;
};

// The beats of the pulse of `bpm` followed back, where they are heard: enough of them, the
// newest among the last few, and standing out of the curve as DetectTempo's beats do.
std::optional<FollowedPulse> Followed(const std::vector<double>& curve, std::size_t recent,
                                      double bpm, double hop) {
    constexpr std::size_t kLeastBeats = 6;
    constexpr double kLeastHeardShare = 0.6;  // of the beats in the span the pulse is chosen from
    constexpr long kNewestBeatsMissing = 2;
    BeatRun run = FollowBack(curve, recent, 60 / bpm / hop);
    if (run.beats.size() < kLeastBeats || run.beats.front().number > kNewestBeatsMissing)
        return std::nullopt;
    // Heard over the span the pulse was chosen from: further back, music at another tempo may
    // have gone on for a while, its beats now and then near the line.
    const double recentFrom = static_cast<double>(curve.size() - recent);
    long walked = 0;
    while (run.line.At(static_cast<double>(walked)) >= recentFrom) ++walked;
    const auto heardRecently = std::count_if(run.beats.begin(), run.beats.end(),
                                             [&](const HeardBeat& b) { return b.number < walked; });
    if (static_cast<double>(heardRecently) < kLeastHeardShare * static_cast<double>(walked))
        return std::nullopt;
    const double period = -run.line.slope();
    const double oldest = run.beats.back().place;
    const auto from = static_cast<std::size_t>(std::max(0.0, std::floor(oldest - period / 2)));
    const std::vector<double> span(curve.begin() + static_cast<std::ptrdiff_t>(from), curve.end());
    const double salience = BeatSalience(span, period, oldest - static_cast<double>(from));
    if (Confidence(salience) < kLeastConfidence) return std::nullopt;
    const double heard =
        static_cast<double>(run.beats.size()) / static_cast<double>(run.beats.back().number + 1);
    return FollowedPulse{std::move(run), period, salience, heard};
}

}  // namespace

TempoListener::TempoListener(int sampleRate, TempoRange range)
    : sampleRate_(sampleRate),
      range_(range),
      curve_(sampleRate, kKeptSeconds),
      untilLook_(static_cast<long long>(kLookSeconds * sampleRate)) {}

void TempoListener::Feed(const float* samples, int count) {
    while (count > 0) {
        const int part = static_cast<int>(std::min<long long>(count, untilLook_));
        curve_.Feed(samples, part);
        samples += part;
        count -= part;
        samples_ += part;
        untilLook_ -= part;
        if (untilLook_ == 0) {
            Look();
            untilLook_ = static_cast<long long>(kLookSeconds * sampleRate_);
        }
    }
}

std::vector<double> TempoListener::TakeBeats() { return std::exchange(beats_, {}); }

void TempoListener::Look() {
    const double hop = curve_.hopSeconds();
    const std::vector<double> curve(curve_.values().begin(), curve_.values().end());
    const std::deque<double>& loudness = curve_.loudness();
    const auto quiet = std::min(loudness.size(), static_cast<std::size_t>(kQuietSeconds / hop));
    double squares = 0;
    for (auto it = loudness.end() - static_cast<std::ptrdiff_t>(quiet); it != loudness.end(); ++it)
        squares += *it;
    if (squares <= kSilentBelow * static_cast<double>(quiet)) {
        tempo_ = {};
        pulse_.reset();
        return;
    }
    // A look that finds no beat (a fill, a break of a bar) keeps the tempo of the last that did
    // for a while, and its pulse.
    const bool holding = tempo_.bpm && heardSeconds() - steadySince_ <= kHeldSeconds;
    if (!holding) tempo_ = {};
    if (heardSeconds() < kFirstLookSeconds) return;
    const std::size_t recent =
        std::min(curve.size(), static_cast<std::size_t>(kRecentSeconds / hop));
    const std::optional<double> pulse =
        Pulse(std::vector<double>(curve.end() - static_cast<std::ptrdiff_t>(recent), curve.end()),
              hop, range_, pulse_);
    if (!holding) pulse_.reset();
    if (!pulse) return;
    // The tempo heard so far while its beats can still be followed: a fill or a few bars
    // stressing the off-beats draw the curve's repetition onto a related pulse for a while.
    // Else the pulse chosen, else the first related one whose beats can be followed: a waltz
    // repeats after its bar as much as after the dotted pulse that divides it in two.
    std::optional<FollowedPulse> followed;
    if (tempo_.bpm) followed = Followed(curve, recent, *tempo_.bpm, hop);
    for (const double related : {1.0, 3.0 / 2, 2.0 / 3, 4.0 / 3, 3.0 / 4}) {
        if (followed) break;
        const double bpm = InsideRange(*pulse * related, range_);
        if ((followed = Followed(curve, recent, bpm, hop))) {
            pulse_ = bpm;
            break;
        }
    }
    if (!followed) return;
    steadySince_ = heardSeconds();
    const BeatRun& run = followed->run;
    const double period = followed->period;
    tempo_ = {InsideRange(60 / (period * hop), range_), Confidence(followed->salience)};
    const auto firstHop = static_cast<double>(curve_.hops() - static_cast<long long>(curve.size()));
    for (long k = run.beats.back().number; k >= run.beats.front().number; --k) {
        const double seconds = (firstHop + run.line.At(static_cast<double>(k))) * hop;
        if (!lastBeat_ || seconds > *lastBeat_ + period * hop / 2)
            beats_.push_back(*(lastBeat_ = seconds));
    }
}
