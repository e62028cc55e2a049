#include "analysis/SongOnsets.h"

#include <algorithm>
#include <cmath>

#include "analysis/DetectTempo.h"
#include "analysis/NthSmallest.h"
#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"

namespace {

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

// The curve with its few highest values lowered to the next: the first note after silence,
// a lone crash, would outweigh a short song's every beat.
std::vector<double> WithoutRareSpikes(std::vector<double> curve) {
    const double cap = NthSmallest(curve, curve.size() * 995 / 1000);
    for (double& value : curve) value = std::min(value, cap);
    return curve;
}

}  // namespace

SongOnsets ReadSongOnsets(const std::string& path, ProgressSink& sink) {
    return ReadSongOnsets(RecordFile::OpenForReading(path), sink);
}

SongOnsets ReadSongOnsets(const RecordFile& file, ProgressSink& sink) {
    const RecordFile::Version opened = file.CurrentVersion();
    std::string why;
    SoundFile song = SoundFile::OpenForReading(file.descriptor(), why);
    if (!song.IsOpen()) throw Refused(soundfile_messages::kNotAudio, why);
    const SF_INFO& info = song.info();
    const auto tooShort = [&](int64_t frames) {
        return frames < kShortestSeconds * info.samplerate;
    };
    if (tooShort(info.frames)) throw TempoNotFound(kTooShort);
    SongOnsets read{info.samplerate, std::make_unique<BeatTracker>(info.samplerate), {}, {}};
    const int64_t frames = ReadSong(song, *read.tracker, read.onsets, sink);
    // A song cut or rewritten while it was read would be measured on what it no longer is.
    if (file.CurrentVersion() != opened) throw Refused(soundfile_messages::kSourceChanged);
    if (tooShort(frames)) throw TempoNotFound(kTooShort);
    // At a rate of a few hertz, seconds of sound fill not one of the tracker's hops.
    if (read.tracker->onsets().empty()) throw TempoNotFound(kTooShort);
    read.curve = WithoutRareSpikes(read.tracker->onsets());
    return read;
}

// Beatless sound stays near 0 (noise 0.01, a held chord 0.21), a song whose beat stands a fifth
// above chance comes to 0.86.
double Confidence(double salience) { return 1 - std::exp(-salience / 0.1); }
