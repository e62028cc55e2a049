#include "analysis/DetectTempo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "analysis/BeatGrid.h"
#include "analysis/BeatTracker.h"
#include "analysis/OnsetStrength.h"
#include "converter/ConversionRefused.h"
#include "converter/ConverterMessages.h"
#include "converter/SoundFile.h"
#include "platform/RecordFile.h"

namespace {

constexpr const char* kNoSteadyTempo = "Kein gleichmäßiges Tempo erkannt";
constexpr const char* kTooShort = "Die Datei ist zu kurz, um ein Tempo zu erkennen";
constexpr double kShortestSeconds = 8;

struct Tracked {
    std::vector<double> beats;  // seconds
    std::vector<float> onsets;  // one per OnsetStrength::kBlock samples
};

// The song as mono blocks for the tracker and the onsets, with the share read reported at each
// new percent.
Tracked TrackBeats(SoundFile& song, ProgressSink& sink) {
    const SF_INFO& info = song.info();
    BeatTracker tracker(info.samplerate);
    OnsetStrength onsets;
    const int channels = info.channels;
    constexpr int kBlocks = 64;  // hops read at once
    std::vector<float> frames(static_cast<std::size_t>(BeatTracker::kHop * kBlocks * channels));
    std::vector<float> mono(static_cast<std::size_t>(BeatTracker::kHop * kBlocks));
    int64_t read = 0;
    int64_t reported = 0;
    sink.Report(0);
    for (;;) {
        const int64_t got = song.Read(frames.data(), BeatTracker::kHop * kBlocks);
        if (got == 0) break;
        for (int64_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frames[static_cast<std::size_t>(i * channels + c)];
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(channels);
        }
        std::fill(mono.begin() + got, mono.end(), 0.0f);
        for (int64_t at = 0; at < got; at += BeatTracker::kHop)
            tracker.Feed(&mono[static_cast<std::size_t>(at)]);
        onsets.Feed(mono.data(), static_cast<int>(got));
        read += got;
        const int64_t percent =
            info.frames > 0 ? std::min<int64_t>(100, read * 100 / info.frames) : 0;
        if (percent > reported) sink.Report(reported = percent);
    }
    return {tracker.beats(), onsets.values()};
}

// The share of the grid's places that hold a beat, less for how far the beats stray: a steady
// track has a beat at nearly every place, within a few hundredths of a period.
double Confidence(const BeatGrid& grid) {
    const double onGrid = std::min(1.0, static_cast<double>(grid.beatsOnGrid) / grid.places);
    return onGrid * std::max(0.0, 1 - grid.spread / 0.08);
}

}  // namespace

TempoEstimate DetectTempo(const std::string& path, ProgressSink& sink) {
    RecordFile file = RecordFile::OpenForReading(path);
    std::string why;
    SoundFile song = SoundFile::OpenForReading(file.descriptor(), why);
    if (!song.IsOpen()) throw ConversionRefused(converter_messages::kNotAudio, why);
    const SF_INFO& info = song.info();
    if (info.frames < kShortestSeconds * info.samplerate) throw TempoNotFound(kTooShort);

    const Tracked tracked = TrackBeats(song, sink);
    const std::vector<double>& beats = tracked.beats;
    if (beats.size() < 8) throw TempoNotFound(kNoSteadyTempo);
    // Each guess of the period fitted and refined; the grid that the beats keep to best wins, the
    // faster of two that they keep to about as well: a grid of every second or third eighth
    // keeps to the onsets as well as the beat's own, and the octave is chosen afterwards.
    const double block = static_cast<double>(OnsetStrength::kBlock) / info.samplerate;
    std::optional<TempoEstimate> best;
    for (double guess : PeriodGuesses(beats)) {
        std::optional<BeatGrid> grid = FitBeatGrid(beats, guess);
        // The tracker's beats lie on its frames of 512 samples; the onsets place them far closer.
        for (int round = 0; round < 2 && grid; ++round)
            grid = RefineBeatGrid(*grid, tracked.onsets, block);
        if (!grid) continue;
        const TempoEstimate estimate{60 / grid->period, Confidence(*grid)};
        if (!best || estimate.confidence > best->confidence + 0.05 ||
            (estimate.confidence > best->confidence - 0.05 && estimate.bpm > best->bpm))
            best = estimate;
    }
    if (!best || best->confidence < kLeastConfidence) throw TempoNotFound(kNoSteadyTempo);
    const TempoEstimate estimate = *best;

    // Inside 70 to 180 BPM, with room for the last digits of a song at 180 itself.
    double bpm = estimate.bpm;
    while (bpm < 69.9) bpm *= 2;
    while (bpm > 180.1) bpm /= 2;
    sink.Finished();
    return {bpm, estimate.confidence};
}
