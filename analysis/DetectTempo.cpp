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
#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"

namespace {

constexpr const char* kNoSteadyTempo = "Kein gleichmäßiges Tempo erkannt";
constexpr const char* kTooShort = "Die Datei ist zu kurz, um ein Tempo zu erkennen";
constexpr double kShortestSeconds = 8;

// The song as mono samples for the tracker and the fine onsets, with the share read reported at
// each new percent.
// Returns the frames read: a file's header may promise more than it holds, or nothing at all.
int64_t ReadSong(SoundFile& song, BeatTracker& tracker, OnsetStrength& onsets, ProgressSink& sink) {
    const SF_INFO& info = song.info();
    const int channels = info.channels;
    constexpr int kFrames = 32768;  // read at once
    std::vector<float> frames(static_cast<std::size_t>(kFrames * channels));
    std::vector<float> mono(kFrames);
    int64_t read = 0;
    int64_t reported = 0;
    sink.Report(0);
    for (;;) {
        const int64_t got = song.Read(frames.data(), kFrames);
        if (got == 0) break;
        for (int64_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frames[static_cast<std::size_t>(i * channels + c)];
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(channels);
        }
        tracker.Feed(mono.data(), static_cast<int>(got));
        onsets.Feed(mono.data(), static_cast<int>(got));
        read += got;
        const int64_t percent =
            info.frames > 0 ? std::min<int64_t>(100, read * 100 / info.frames) : 0;
        if (percent > reported) sink.Report(reported = percent);
        sink.Working();
    }
    return read;
}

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

// The curve with its few highest values lowered to the next: the first note after silence,
// a lone crash, would outweigh a short song's every beat.
std::vector<double> WithoutRareSpikes(std::vector<double> curve) {
    const double cap = NthSmallest(curve, curve.size() * 995 / 1000);
    for (double& value : curve) value = std::min(value, cap);
    return curve;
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

// The salience on a scale of certainty: beatless sound stays near 0 (noise 0.01, a held chord
// 0.21), a song whose beat stands a fifth above chance comes to 0.86.
double Confidence(double salience) { return 1 - std::exp(-salience / 0.1); }

}  // namespace

TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink, TempoRange range) {
    RecordFile file = RecordFile::OpenForReading(path);
    std::string why;
    SoundFile song = SoundFile::OpenForReading(file.descriptor(), why);
    if (!song.IsOpen()) throw Refused(soundfile_messages::kNotAudio, why);
    const SF_INFO& info = song.info();
    const auto tooShort = [&](int64_t frames) {
        return frames < kShortestSeconds * info.samplerate;
    };
    if (tooShort(info.frames)) throw TempoNotFound(kTooShort);

    BeatTracker tracker(info.samplerate);
    OnsetStrength onsets;
    if (tooShort(ReadSong(song, tracker, onsets, sink))) throw TempoNotFound(kTooShort);
    // At a rate of a few hertz, seconds of sound fill not one of the tracker's hops.
    if (tracker.onsets().empty()) throw TempoNotFound(kTooShort);
    const double hop = tracker.hopSeconds();
    const std::vector<double> curve = WithoutRareSpikes(tracker.onsets());
    const std::vector<double> beats = tracker.Beats();
    sink.Working();
    if (beats.size() < 8) throw TempoNotFound(kNoSteadyTempo);
    const double block = static_cast<double>(OnsetStrength::kBlock) / info.samplerate;
    // The likeliest grid that the music stands out on; another where a lossy codec's smearing,
    // say, has led the likeliest astray.
    std::optional<BeatGrid> grid;
    double confidence = 0;
    for (const BeatGrid& candidate : CandidateGrids(beats, onsets.values(), block)) {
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
    if (bpm * 2 <= range.highest * 1.001 &&
        PulseIsTwiceAsFast(*grid, curve, hop, onsets.values(), block))
        bpm *= 2;
    sink.Finished();
    return {InsideRange(bpm, range), confidence};
}
