#include "converter/ConvertWaveTempo.h"

#include <cmath>
#include <limits>

#include "converter/BlockReader.h"
#include "converter/BlockWriter.h"
#include "converter/ConversionRefused.h"
#include "converter/ConverterMessages.h"
#include "converter/WaveLayout.h"
#include "platform/FloatingPoint.h"
#include "platform/RecordFile.h"
#include "platform/ReplacementFile.h"

using namespace converter_messages;

namespace {

constexpr int64_t kHeaderSize = 44;
constexpr int64_t kFrameSize = 4;  // two 16-bit samples
constexpr Extended kTwoGiB = 2147483648.0L;

// q = target / source - 1: the step per output frame is applied as q + 1.
double SpeedRatioLessOne(double sourceTempo, double targetTempo) {
    const Extended ratio = Divide(targetTempo, sourceTempo);
    if (!(ratio >= 0 && ratio <= std::numeric_limits<double>::max()))
        throw ConversionRefused(kRatioNotSupported);
    return StoreDouble(ratio - 1);
}

// Output data bytes: the source's data shortened by the speed ratio, in whole frames.
int64_t OutputDataBytes(int64_t dataBytes, double q) {
    const Extended bytes = Divide(static_cast<Extended>(dataBytes), static_cast<Extended>(q) + 1);
    if (kHeaderSize + bytes >= kTwoGiB) throw ConversionRefused(kTargetTooLarge);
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

int16_t Sample(BlockReader& in, int64_t at) {
    return static_cast<int16_t>(in.ReadByte(at) | in.ReadByte(at + 1) << 8);
}

// Linear interpolation, evaluated in extended precision and rounded half to even.
uint32_t Interpolate(double t, int16_t from, int16_t to) {
    const Extended mixed = (1 - static_cast<Extended>(t)) * from + static_cast<Extended>(t) * to;
    return static_cast<uint16_t>(std::lrint(mixed));
}

class Resampler {
public:
    Resampler(BlockReader& in, BlockWriter& out, const WaveLayout& layout, double q,
              ProgressSink& sink)
        : in_(in), out_(out), dataStart_(layout.dataStart), frames_(layout.dataBytes / kFrameSize),
          framesFloat_(static_cast<Extended>(layout.dataBytes) / kFrameSize), q_(q), sink_(sink) {}

    // Writes output frames 0 to at least keptFrames - 1; frame k is the interpolation at the
    // position that k steps of q + 1 accumulate.
    void Run(int64_t keptFrames) {
        WriteFrame(0, 0.0);
        double position = 0;
        int64_t k = 0;
        int64_t lastReportedBlock = 0;
        do {
            position = static_cast<double>((static_cast<Extended>(position) + q_) + 1);
            ++k;
            if (lastReportedBlock != in_.currentBlock()) {
                sink_.Report(Round(Divide(position, framesFloat_) * 100));
                lastReportedBlock = in_.currentBlock();
            }
            WriteFrame(k, position);
        } while (frames_ > position || k + 1 < keptFrames);
    }

private:
    void WriteFrame(int64_t k, double position) {
        uint32_t left = 0, right = 0;
        // Beyond the data everything reads as zero; such far positions cannot even be cut.
        if (position < static_cast<double>(frames_ + 2)) {
            const int64_t n = static_cast<int64_t>(position);
            const int64_t at = dataStart_ + n * kFrameSize;
            const double t = position - static_cast<double>(n);
            left = Interpolate(t, Sample(in_, at), Sample(in_, at + 4));
            right = Interpolate(t, Sample(in_, at + 2), Sample(in_, at + 6));
        }
        const int64_t to = kHeaderSize + k * kFrameSize;
        Put16(out_, to, left);
        Put16(out_, to + 2, right);
    }

    BlockReader& in_;
    BlockWriter& out_;
    const int64_t dataStart_;
    const int64_t frames_;        // whole frames in the data: D div F
    const Extended framesFloat_;  // D / F, for the percentage
    const double q_;
    ProgressSink& sink_;
};

}  // namespace

void ConvertWaveTempo(const std::string& sourcePath, const std::string& targetPath,
                      double sourceTempo, double targetTempo, ProgressSink& sink) {
    const double q = SpeedRatioLessOne(sourceTempo, targetTempo);
    RecordFile source = RecordFile::OpenForReading(sourcePath);
    if (source.IsFile(targetPath)) throw ConversionRefused(kTargetIsSource);
    BlockReader in(source);
    const WaveLayout layout = ReadWaveLayout(in, source.Size());
    if (layout.dataBytes >= static_cast<int64_t>(kTwoGiB)) throw ConversionRefused(kSourceTooLarge);
    in.SetReadableEnd(layout.dataStart + layout.dataBytes);
    const int64_t outputBytes = OutputDataBytes(layout.dataBytes, q);

    ReplacementFile target(targetPath);
    BlockWriter out(target.file());
    WriteHeader(out, layout, outputBytes);
    Resampler(in, out, layout, q, sink).Run(outputBytes / kFrameSize);
    out.Flush();
    target.file().Truncate(kHeaderSize + outputBytes);
    target.Commit();
    source.Close();
    sink.Finished();
}
