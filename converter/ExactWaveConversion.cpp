#include "converter/ExactWaveConversion.h"

#include <cmath>
#include <optional>

#include "converter/BlockWriter.h"
#include "converter/ConversionRefused.h"
#include "converter/Interpolation.h"
#include "converter/PositionStepper.h"
#include "platform/FloatingPoint.h"
#include "platform/ReplacementFile.h"

namespace {

constexpr int64_t kHeaderSize = 44;
constexpr int64_t kFrameSize = 4;  // two 16-bit samples
constexpr Extended kTwoGiB = 2147483648.0L;

// Output data bytes: the source's data shortened by the speed ratio, in whole frames; none when
// the output would not fit the canonical header's 32-bit sizes and offsets.
std::optional<int64_t> OutputDataBytes(int64_t dataBytes, double q) {
    const Extended bytes = Divide(static_cast<Extended>(dataBytes), static_cast<Extended>(q) + 1);
    if (kHeaderSize + bytes >= kTwoGiB) return std::nullopt;
    const int64_t cut = Cut(bytes);
    return cut - cut % kFrameSize;
}

void Put16(BlockWriter& out, int64_t at, uint32_t value) {
    out.WriteByte(at, static_cast<uint8_t>(value));
    out.WriteByte(at + 1, static_cast<uint8_t>(value >> 8));
}

void Put32(BlockWriter& out, int64_t at, uint32_t value) {
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

void PutId(BlockWriter& out, int64_t at, const char* id) {
    for (int i = 0; i < 4; ++i) out.WriteByte(at + i, static_cast<uint8_t>(id[i]));
}

// The canonical 44-byte header: RIFF, a 16-byte PCM fmt chunk with the source's fields, data.
void WriteHeader(BlockWriter& out, const WaveLayout& layout, int64_t outputBytes) {
    PutId(out, 0, "RIFF");
    Put32(out, 4, static_cast<uint32_t>(outputBytes + 36));
    PutId(out, 8, "WAVE");
    PutId(out, 12, "fmt ");
    Put32(out, 16, 16);
    Put16(out, 20, 1);
    Put16(out, 22, layout.channels);
    Put32(out, 24, layout.sampleRate);
    Put32(out, 28, layout.byteRate);
    Put16(out, 32, layout.blockAlign);
    Put16(out, 34, layout.bitsPerSample);
    PutId(out, 36, "data");
    Put32(out, 40, static_cast<uint32_t>(outputBytes));
}

int16_t SampleAt(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

// The output frame at fraction t between the two input frames in pair (8 bytes).
StereoSample FrameAt(const uint8_t* pair, double t) {
    const StereoSample from{SampleAt(pair), SampleAt(pair + 2)};
    if (t == 0) return from;  // frame n itself, exactly
    return Interpolate(t, HasShortFraction(t), from, {SampleAt(pair + 4), SampleAt(pair + 6)});
}

void StoreFrame(uint8_t* at, StereoSample frame) {
    const auto left = static_cast<uint16_t>(frame.left);
    const auto right = static_cast<uint16_t>(frame.right);
    at[0] = static_cast<uint8_t>(left);
    at[1] = static_cast<uint8_t>(left >> 8);
    at[2] = static_cast<uint8_t>(right);
    at[3] = static_cast<uint8_t>(right >> 8);
}

class Resampler {
public:
    Resampler(BlockReader& in, BlockWriter& out, const WaveLayout& layout, double q,
              ProgressSink& sink)
        : in_(in),
          out_(out),
          dataStart_(layout.dataStart),
          framesFloat_(static_cast<Extended>(layout.dataBytes) / kFrameSize),
          endPosition_(static_cast<double>(layout.dataBytes / kFrameSize)),
          farPosition_(endPosition_ + 2),
          stepper_(q),
          sink_(sink) {}

    // Writes output frames 0 to at least keptFrames - 1; frame k is the interpolation at the
    // position that k steps of q + 1 accumulate. Progress is reported on the first pass and on
    // each pass after one that moved the reader to another block.
    void Run(int64_t keptFrames) {
        WriteFrame(0, 0.0);
        double position = 0;
        int64_t k = 0;
        int64_t lastReportedBlock = 0;
        do {
            position = stepper_.Next(position);
            ++k;
            if (lastReportedBlock != in_.currentBlock()) {
                sink_.Report(Round(Divide(position, framesFloat_) * 100));
                lastReportedBlock = in_.currentBlock();
            }
            WriteFrame(k, position);
            if (lastReportedBlock == in_.currentBlock()) RunInsideBlocks(position, k, keptFrames);
        } while (Continues(position, k, keptFrames));
    }

private:
    bool Continues(double position, int64_t k, int64_t keptFrames) const {
        return endPosition_ > position || k + 1 < keptFrames;
    }

    // Frame k at `position`, byte by byte through the caches.
    void WriteFrame(int64_t k, double position) {
        StereoSample frame{0, 0};
        // Beyond the data everything reads as zero; such far positions cannot even be cut.
        if (position < farPosition_) {
            const int64_t n = static_cast<int64_t>(position);
            uint8_t pair[8];  // frames n and n + 1
            in_.ReadBytes<8>(dataStart_ + n * kFrameSize, pair);
            frame = FrameAt(pair, position - static_cast<double>(n));
        }
        uint8_t bytes[4];
        StoreFrame(bytes, frame);
        out_.WriteBytes<4>(kHeaderSize + k * kFrameSize, bytes);
    }

    // The same passes as Run's, for as long as they need neither another block of either file,
    // nor a report, nor an extended step of the position: the bulk of the work.
    void RunInsideBlocks(double& position, int64_t& k, int64_t keptFrames) {
        const uint8_t* const held = in_.held();
        const int64_t heldStart = in_.heldStart();
        const int64_t heldLength = in_.heldEnd() - heldStart;
        uint8_t* const filling = out_.filling();
        const int64_t fillingStart = out_.fillingStart();
        while (Continues(position, k, keptFrames) && stepper_.InFastRange(position)) {
            const double next = position + stepper_.fastStep();
            if (!(next < farPosition_)) return;
            const int64_t n = static_cast<int64_t>(next);
            const int64_t from = dataStart_ + n * kFrameSize - heldStart;
            const int64_t to = kHeaderSize + (k + 1) * kFrameSize - fillingStart;
            if (from < 0 || from + 8 > heldLength || to < 0 ||
                to + kFrameSize > BlockWriter::kBlockSize)
                return;
            StoreFrame(filling + to, FrameAt(held + from, next - static_cast<double>(n)));
            position = next;
            ++k;
        }
    }

    BlockReader& in_;
    BlockWriter& out_;
    const int64_t dataStart_;
    const Extended framesFloat_;  // D / F, for the percentage
    const double endPosition_;    // D div F: the loop ends at the first position at least this
    const double farPosition_;    // from here on both frames read lie wholly beyond the data
    PositionStepper stepper_;
    ProgressSink& sink_;
};

}  // namespace

ExactWaveCheck PlanExactWave(BlockReader& in, int64_t fileSize, double q) {
    WaveLayout layout{};
    try {
        layout = ReadWaveLayout(in, fileSize);
    } catch (const ConversionRefused& refusal) {
        return {std::nullopt, refusal};
    }
    if (layout.dataBytes >= static_cast<int64_t>(kTwoGiB)) return {};
    const std::optional<int64_t> outputBytes = OutputDataBytes(layout.dataBytes, q);
    if (!outputBytes) return {};
    return {ExactWavePlan{layout, *outputBytes}, std::nullopt};
}

void ConvertExactWave(BlockReader& in, const ExactWavePlan& plan, const std::string& targetPath,
                      double q, ProgressSink& sink) {
    in.SetReadableEnd(plan.layout.dataStart + plan.layout.dataBytes);
    ReplacementFile target(targetPath);
    BlockWriter out(target.file());
    WriteHeader(out, plan.layout, plan.outputBytes);
    Resampler(in, out, plan.layout, q, sink).Run(plan.outputBytes / kFrameSize);
    out.Flush();
    target.file().Truncate(kHeaderSize + plan.outputBytes);
    target.Commit();
}
