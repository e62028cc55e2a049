#include "converter/pitch/PitchKeepingConversion.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "converter/OutputFrames.h"
#include "converter/SoundTarget.h"
#include "platform/Exceptions.h"
#include "platform/Refused.h"
#include "resampling/SampleMix.h"
#include "soundfile/PieceWriter.h"
#include "soundfile/SoundFileMessages.h"

using RubberBand::RubberBandStretcher;

namespace {

// Frames read, studied, processed and written at once: at most kBlock, and short songs in
// smaller blocks so that every percent is reported.
constexpr int64_t kBlock = 8192;
int64_t BlockFor(int64_t frames) { return std::clamp<int64_t>(frames / 256, 256, kBlock); }
// The study pass takes about this share of the whole time (R3, measured on songs).
constexpr int64_t kStudyPercent = 5;
// R3 looks at its key-frame map once a process call, so with a map it gets slices shorter than
// its smallest hop: it then turns to each key frame's ratio within a hop of reaching it.
constexpr int64_t kKeyFrameSlice = 64;

// The percentage of both passes done: the study pass counts for kStudyPercent, the processing
// pass for the rest; each in the source frames it has consumed.
class TwoPassShare {
public:
    TwoPassShare(int64_t sourceFrames, ProgressSink& sink)
        : frames_(std::max<int64_t>(1, sourceFrames)), sink_(sink) {
        sink_.Report(0);
    }
    void Studied(int64_t frames) { Report(kStudyPercent * std::min(frames, frames_) / frames_); }
    void Processed(int64_t frames) {
        Report(kStudyPercent + (100 - kStudyPercent) * std::min(frames, frames_) / frames_);
    }

private:
    void Report(int64_t percent) {
        sink_.Working();
        if (percent <= reported_) return;
        sink_.Report(percent);
        reported_ = percent;
    }

    int64_t frames_;
    ProgressSink& sink_;
    int64_t reported_ = 0;
};

// Interleaved frames in, one array per channel out, as the stretcher takes them.
class ChannelBlocks {
public:
    ChannelBlocks(int channels, int64_t frames)
        : channels_(channels),
          interleaved_(static_cast<std::size_t>(channels * frames)),
          planes_(static_cast<std::size_t>(channels), std::vector<float>(frames)) {
        for (auto& plane : planes_) pointers_.push_back(plane.data());
    }

    // Reads up to the block's size from source; returns the frames read.
    int64_t Read(SoundFile& source) {
        const int64_t frames = static_cast<int64_t>(planes_[0].size());
        const int64_t got = source.Read(interleaved_.data(), frames);
        for (int64_t i = 0; i < got; ++i)
            for (int c = 0; c < channels_; ++c)
                planes_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                    interleaved_[static_cast<std::size_t>(i * channels_ + c)];
        return got;
    }
    float* const* planes() { return pointers_.data(); }
    // The planes from frame `from` of the block on.
    const float* const* planes(int64_t from) {
        offset_.clear();
        for (auto& plane : planes_) offset_.push_back(plane.data() + from);
        return offset_.data();
    }

private:
    int channels_;
    std::vector<float> interleaved_;
    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
    std::vector<const float*> offset_;
};

// A stretched sample (full scale at 1) as the target takes it.
template <typename Out>
Out Stored(float sample, int targetBits) {
    if constexpr (std::is_integral_v<Out>) {
        return FullScale(ClippedInteger(std::ldexp(Extended{sample}, targetBits - 1), targetBits),
                         targetBits);
    } else {
        return static_cast<Out>(sample);
    }
}

// Takes what the stretcher has made, up to `outputFrames` in all, and writes it.
template <typename Out>
class StretchedOutput {
public:
    StretchedOutput(SoundFile& target, int channels, int targetBits, int64_t outputFrames)
        : writer_(target, channels, kBlock, false),  // the stretcher's time dwarfs the writing's
          targetBits_(targetBits),
          wanted_(outputFrames),
          planes_(static_cast<std::size_t>(channels), std::vector<float>(kBlock)) {
        for (auto& plane : planes_) pointers_.push_back(plane.data());
    }

    void TakeFrom(RubberBandStretcher& stretcher) {
        for (int available; (available = stretcher.available()) > 0;) {
            const auto frames = static_cast<int64_t>(
                stretcher.retrieve(pointers_.data(), std::min<std::size_t>(available, kBlock)));
            Put(frames);
        }
    }

    // The library may end a frame or so short of the ratio; silence makes up the count.
    void Finish() {
        for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0.0f);
        while (written_ < wanted_) Put(kBlock);
        writer_.Finish();
    }

private:
    // The first `frames` frames of the planes, as far as the count allows.
    void Put(int64_t frames) {
        frames = std::min(frames, wanted_ - written_);
        if (frames <= 0) return;
        Out* o = writer_.Next();
        for (int64_t i = 0; i < frames; ++i)
            for (const auto& plane : planes_)
                *o++ = Stored<Out>(plane[static_cast<std::size_t>(i)], targetBits_);
        writer_.Submit(frames);
        written_ += frames;
    }

    PieceWriter<Out> writer_;
    int targetBits_;
    int64_t wanted_;
    int64_t written_ = 0;
    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
};

// The library's notes (an unusual sample rate, say) would reach the user's terminal on their own.
struct QuietLog : RubberBandStretcher::Logger {
    void log(const char*) override {}
    void log(const char*, double) override {}
    void log(const char*, double, double) override {}
};

template <typename Out>
void Stretch(SoundFile& source, SoundFile& target, int targetBits, double q, int64_t outputFrames,
             const TimeMap& keyFrames, ProgressSink& sink) {
    const SF_INFO& info = source.info();
    RubberBandStretcher stretcher(
        static_cast<std::size_t>(info.samplerate), static_cast<std::size_t>(info.channels),
        std::make_shared<QuietLog>(),
        RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner,
        1.0 / (q + 1.0));
    stretcher.setMaxProcessSize(kBlock);
    ChannelBlocks in(info.channels, BlockFor(info.frames));
    TwoPassShare share(info.frames, sink);

    int64_t studied = 0;
    for (int64_t got; (got = in.Read(source)) > 0;) {
        stretcher.study(in.planes(), static_cast<std::size_t>(got), false);
        studied += got;
        share.Studied(studied);
    }
    stretcher.study(in.planes(), 0, true);
    if (studied == 0) throw FloatDivisionByZero();  // an empty source, as on the other paths
    // A file that holds fewer frames than it declares ends the output where its own count would.
    outputFrames = std::min(outputFrames, OutputFrames(studied, q));
    if (!source.Seek(0)) throw Refused(soundfile_messages::kSourceNotRead, "seek");
    if (!keyFrames.empty()) stretcher.setKeyFrameMap(keyFrames);

    StretchedOutput<Out> out(target, info.channels, targetBits, outputFrames);
    int64_t processed = 0;
    for (int64_t got; processed < studied && (got = in.Read(source)) > 0;) {
        got = std::min(got, studied - processed);  // what was studied, no more
        const int64_t slice = keyFrames.empty() ? got : kKeyFrameSlice;
        for (int64_t from = 0; from < got; from += slice)
            stretcher.process(in.planes(from),
                              static_cast<std::size_t>(std::min(slice, got - from)), false);
        out.TakeFrom(stretcher);
        processed += got;
        share.Processed(processed);
    }
    stretcher.process(in.planes(), 0, true);
    out.TakeFrom(stretcher);
    out.Finish();
}

}  // namespace

void ConvertKeepingPitch(SoundFile& source, const std::string& targetPath, Container container,
                         double q, ProgressSink& sink, const FinishingStep& finish,
                         ExistingTarget existing, const TimeMap& keyFrames) {
    const int64_t outputFrames = DecodedOutputFrames(source.info().frames, q);
    SoundTarget target(targetPath, container, source.info(), outputFrames, existing);
    const SampleType& written = target.format().samples;
    SoundFile& file = target.file();
    switch (written.kind) {
        case SampleType::Kind::kInteger:
            Stretch<int32_t>(source, file, written.bits, q, outputFrames, keyFrames, sink);
            break;
        case SampleType::Kind::kFloat:
            Stretch<float>(source, file, written.bits, q, outputFrames, keyFrames, sink);
            break;
        case SampleType::Kind::kDouble:
            Stretch<double>(source, file, written.bits, q, outputFrames, keyFrames, sink);
            break;
    }
    target.Commit(finish);
}
