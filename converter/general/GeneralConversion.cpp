#include "converter/general/GeneralConversion.h"

#include <cmath>
#include <vector>

#include "converter/ConverterMessages.h"
#include "converter/OutputFrames.h"
#include "converter/SoundTarget.h"
#include "converter/general/FrameWindow.h"
#include "platform/Exceptions.h"
#include "platform/FloatingPoint.h"
#include "platform/Refused.h"
#include "resampling/PositionStepper.h"
#include "resampling/SampleMix.h"
#include "soundfile/PieceWriter.h"

namespace {

// The percentage of the source consumed, reported when it grows; the division is done once per
// percent, not once per frame.
class ShareReporter {
public:
    ShareReporter(int64_t sourceFrames, ProgressSink& sink)
        : count_(sourceFrames), frames_(static_cast<Extended>(sourceFrames)), sink_(sink) {
        sink_.Report(0);
        nextAt_ = PositionOf(1);
    }

    // The source's frame count, as the shares are taken of it.
    int64_t frames() const { return count_; }
    // Positions below this report nothing.
    double nextAt() const { return nextAt_; }
    // A file that turned out shorter: the shares from here on are of what it holds.
    void SetFrames(int64_t frames) {
        count_ = frames;
        frames_ = static_cast<Extended>(frames);
        nextAt_ = PositionOf(reported_ + 1);
    }

    void At(double position) {
        if (position < nextAt_) return;
        const int64_t percent = std::min<int64_t>(100, Cut(position / frames_ * 100));
        if (percent > reported_) {
            sink_.Report(percent);
            reported_ = percent;
        }
        nextAt_ = percent >= 100 ? HUGE_VAL : PositionOf(percent + 1);
    }

private:
    // Slightly before the exact position: a percent is never reported late because of rounding.
    double PositionOf(int64_t percent) const {
        return static_cast<double>(frames_ * percent / 100) * (1 - 0x1p-40);
    }

    int64_t count_;  // frames_ as an integer, compared at every frame without the x87 unit
    Extended frames_;
    ProgressSink& sink_;
    int64_t reported_ = 0;
    double nextAt_;
};

// Integer samples in their own range, and what the target takes of them.
struct Mapping {
    int sourceBits;     // of integer sources
    Extended scale;     // from source units to target units, a power of two
    int targetBits;     // of integer targets
    bool sameIntegers;  // integers to integers of the same width: the fast exact rounding
};

// Integers into integers in one or two channels: what MixSameWidth and the vector runs make.
template <typename In, typename Out, int kChannels>
constexpr bool IsSameWidthForm() {
    return (kChannels == 1 || kChannels == 2) && std::is_integral_v<In> && std::is_integral_v<Out>;
}

// Floats into floats in one or two channels: what the float runs make.
template <typename In, typename Out, int kChannels>
constexpr bool IsFloatForm() {
    return (kChannels == 1 || kChannels == 2) && std::is_same_v<In, float> &&
           std::is_same_v<Out, float>;
}

// The vector form that runs of In into In take, where the mapping lets them: none else.
template <typename In>
RunForm<In> RunFormFor(const GeneralSpeed& speed, const Mapping& map) {
    if constexpr (std::is_same_v<In, float>)
        return map.scale == 1 ? speed.floatRun : nullptr;
    else
        return map.sameIntegers ? speed.mixRun : nullptr;
}

// tieMargin: TieMargins(map.sourceBits).At(t).
template <typename In, typename Out>
Out Converted(double t, In a, In b, const Mapping& map, double tieMargin) {
    if constexpr (std::is_integral_v<In> && std::is_integral_v<Out>) {
        if (map.sameIntegers)
            return FullScale(RoundedIntegerMix(t, a, b, tieMargin), map.targetBits);
    }
    const Extended mixed = ExtendedMix(t, a, b) * map.scale;
    if constexpr (std::is_integral_v<Out>)
        return FullScale(ClippedInteger(mixed, map.targetBits), map.targetBits);
    else
        return static_cast<Out>(mixed);
}

// One output frame at fraction t between frames `from` and `to`, stored at o; returns where the
// next goes. Stereo integers of the same width take both channels at once.
template <typename In, typename Out, int kChannels>
[[gnu::always_inline]] inline Out* MixFrame(double t, const In* from, const In* to,
                                            const Mapping& map, double tieMargin, int channels,
                                            Out* o) {
    if constexpr (IsSameWidthForm<In, Out, kChannels>()) {
        if (map.sameIntegers) {
            MixSameWidth(kChannels, t, from, tieMargin, map.targetBits, o);
            return o + kChannels;
        }
    }
    for (int c = 0; c < channels; ++c) *o++ = Converted<In, Out>(t, from[c], to[c], map, tieMargin);
    return o;
}

// The frames of one piece, from frame k on; `kChannels` is the channel count where it is known
// when compiling (1 and 2: most files), else 0. Returns the frames made.
template <typename In, typename Out, int kChannels>
int64_t MakePiece(Out* o, int64_t k, int64_t piece, int64_t& outputFrames, double& position,
                  PositionStepper& stepper, FrameWindow<In>& window, ShareReporter& share,
                  const Mapping& map, int runtimeChannels, double q, const GeneralSpeed& speed) {
    const int channels = kChannels > 0 ? kChannels : runtimeChannels;
    const TieMargins margins(map.sourceBits);
    RunForm<In> form = nullptr;  // for the runs, where a vector form fits them
    if constexpr (IsSameWidthForm<In, Out, kChannels>() || IsFloatForm<In, Out, kChannels>())
        form = RunFormFor<In>(speed, map);
    int64_t made = 0;
    for (; made < piece && k < outputFrames; ++made, ++k) {
        if (k > 0) position = stepper.Next(position);
        const int64_t n = static_cast<int64_t>(position);
        const double t = position - static_cast<double>(n);
        const In* from = window.Pair(n);
        const In* to = from + channels;
        o = MixFrame<In, Out, kChannels>(t, from, to, map, margins.At(t), channels, o);
        share.At(position);
        // A file that holds fewer frames than it declares (cut off, say) ends the output where
        // its own frame count would have; the end is found long before it is reached.
        if (window.end() != share.frames()) {
            share.SetFrames(window.end());
            outputFrames = std::min(outputFrames, OutputFrames(window.end(), q));
        }
        // Then a run of frames that need the mix alone: plain steps of the position, pairs the
        // window holds, no report due. Each is made as the loop above would make it.
        const int64_t most = std::min(piece - made, outputFrames - k) - 1;
        const int64_t run = stepper.StepsBelow(
            position, std::min(static_cast<double>(window.heldEnd() - 1), share.nextAt()),
            std::min(stepper.FastSteps(position), most));
        const In* const held = window.held();
        const double step = stepper.fastStep();
        bool inVectors = false;
        if constexpr (IsSameWidthForm<In, Out, kChannels>() || IsFloatForm<In, Out, kChannels>()) {
            if (form && run > 0) {
                form({held, window.first(), window.heldEnd() - window.first(), position, step, run,
                      kChannels, map.sourceBits, o});
                o += run * kChannels;
                inVectors = true;
            }
        }
        for (int64_t j = 1; !inVectors && j <= run; ++j) {
            const double at = position + static_cast<double>(j) * step;
            const int64_t m = static_cast<int64_t>(at);
            const double u = at - static_cast<double>(m);
            const In* pair = held + (m - window.first()) * channels;
            o = MixFrame<In, Out, kChannels>(u, pair, pair + channels, map, margins.At(u), channels,
                                             o);
        }
        if (run > 0) {
            position += static_cast<double>(run) * step;
            made += run;
            k += run;
        }
    }
    return made;
}

template <typename In, typename Out>
void Resample(SoundFile& source, SoundFile& target, const Mapping& map, double q,
              int64_t outputFrames, ProgressSink& sink, const GeneralSpeed& speed) {
    const SF_INFO& info = source.info();
    const int channels = info.channels;
    // Plain PCM and floats seek to a frame without decoding what lies before it, which pays
    // where steps pass over whole windows; elsewhere decoding beside the resampling does.
    const bool canSeek = SourceSamplesOf(info.format).plain && info.seekable;
    const bool seeks = canSeek && q + 1 > static_cast<double>(FrameWindow<In>::kCapacity);
    FrameWindow<In> window(source, channels, info.frames, map.sourceBits, canSeek,
                           speed.decodeAhead && !seeks, speed.asBytes);
    ShareReporter share(info.frames, sink);
    PositionStepper stepper(q);

    // Frames written at once: as many samples whatever the channels, few handovers between the
    // threads, memory small for many channels.
    const int64_t pieceFrames = std::max<int64_t>(65536 / channels, 256);
    PieceWriter<Out> writer(target, channels, pieceFrames, speed.asBytes);
    double position = 0;
    for (int64_t k = 0; k < outputFrames;) {
        const int64_t piece = std::min(pieceFrames, outputFrames - k);
        Out* const out = writer.Next();
        const auto make = channels == 2   ? MakePiece<In, Out, 2>
                          : channels == 1 ? MakePiece<In, Out, 1>
                                          : MakePiece<In, Out, 0>;
        const int64_t made = make(out, k, piece, outputFrames, position, stepper, window, share,
                                  map, channels, q, speed);
        writer.Submit(made);
        k += made;
        sink.Working();
    }
    writer.Finish();
}

template <typename In>
void ResampleInto(SoundFile& source, SoundFile& target, const Mapping& map,
                  const SampleType& written, double q, int64_t outputFrames, ProgressSink& sink,
                  const GeneralSpeed& speed) {
    switch (written.kind) {
        case SampleType::Kind::kInteger:
            return Resample<In, int32_t>(source, target, map, q, outputFrames, sink, speed);
        case SampleType::Kind::kFloat:
            return Resample<In, float>(source, target, map, q, outputFrames, sink, speed);
        case SampleType::Kind::kDouble:
            return Resample<In, double>(source, target, map, q, outputFrames, sink, speed);
    }
}

// Integers count in their own range; floats are full scale at 1.
Extended UnitOf(const SampleType& type) {
    return type.kind == SampleType::Kind::kInteger ? std::ldexp(Extended{1}, type.bits - 1) : 1;
}

}  // namespace

void ConvertWithSndfile(SoundFile& source, const std::string& targetPath, Container container,
                        double q, ProgressSink& sink, const GeneralSpeed& speed,
                        const FinishingStep& finish, ExistingTarget existing) {
    GeneralSpeed used = speed;
    // Three busy threads on two cores would slow the encoder down.
    used.decodeAhead &= container == Container::kWave || container == Container::kAiff;
    const SF_INFO& info = source.info();
    const int64_t outputFrames = DecodedOutputFrames(info.frames, q);
    SoundTarget target(targetPath, container, info, outputFrames, existing);
    const SampleType& in = SourceSamplesOf(info.format).type;
    const SampleType& written = target.format().samples;
    const Mapping map{in.kind == SampleType::Kind::kInteger ? in.bits : 32,
                      UnitOf(written) / UnitOf(in), written.bits,
                      in.kind == SampleType::Kind::kInteger && in == written};
    SoundFile& file = target.file();
    switch (in.kind) {
        case SampleType::Kind::kInteger:
            ResampleInto<int32_t>(source, file, map, written, q, outputFrames, sink, used);
            break;
        case SampleType::Kind::kFloat:
            ResampleInto<float>(source, file, map, written, q, outputFrames, sink, used);
            break;
        case SampleType::Kind::kDouble:
            ResampleInto<double>(source, file, map, written, q, outputFrames, sink, used);
            break;
    }
    target.Commit(finish);
}
