#include "converter/exact/ExactWaveConversion.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "converter/exact/BlockWriter.h"
#include "converter/exact/FileBlock.h"
#include "converter/exact/InOrderWork.h"
#include "converter/exact/WaveFrame.h"
#include "platform/FloatingPoint.h"
#include "platform/Refused.h"
#include "platform/ReplacementFile.h"
#include "resampling/PositionStepper.h"

namespace {

constexpr int64_t kHeaderSize = 44;
constexpr int64_t kFrameSize = wave_frame::kSize;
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

// What the resampling loop's passes have in common: pass k writes output frame k, interpolated
// at the position that k steps of q + 1 accumulate.
struct LoopGeometry {
    explicit LoopGeometry(const ExactWavePlan& plan)
        : dataStart(plan.layout.dataStart),
          readableEnd(plan.layout.dataStart + plan.layout.dataBytes),
          framesFloat(static_cast<Extended>(plan.layout.dataBytes) / kFrameSize),
          endPosition(static_cast<double>(plan.layout.dataBytes / kFrameSize)),
          farPosition(endPosition + 2),
          keptFrames(plan.outputBytes / kFrameSize),
          outputBlocks(file_block::Of(kHeaderSize + plan.outputBytes - 1) + 1) {}

    // Where the pair of frames n and n + 1 read at position begins in the file.
    int64_t PairOffset(double position) const {
        return dataStart + static_cast<int64_t>(position) * kFrameSize;
    }
    // The block a reader holds after reading that pair: the one of its last byte, as
    // BlockReader::currentBlock counts it.
    int64_t BlockAfterPair(double position) const {
        return file_block::Of(PairOffset(position) + 7) + 1;
    }
    // The loop's condition for another pass after pass k at position.
    bool Continues(double position, int64_t k) const {
        return endPosition > position || k + 1 < keptFrames;
    }

    const int64_t dataStart;
    const int64_t readableEnd;
    const Extended framesFloat;  // D / F, for the percentage
    const double endPosition;    // D div F: the loop ends at the first position at least this
    const double farPosition;    // from here on both frames read lie wholly beyond the data
    const int64_t keptFrames;    // the frames the output keeps; later passes write nothing
    const int64_t outputBlocks;
};

// A share of the loop: the passes that write the frames of some whole output blocks, with what
// the loop had reached before them.
struct LoopChunk {
    int64_t firstPass;
    int64_t endPass;        // one after the last pass; the loop's own end for the last chunk
    double position;        // after pass firstPass - 1
    int64_t reportedBlock;  // the reader's block at the last report before firstPass
};

// Cuts the loop into chunks of chunkBlocks output blocks, one after the other, stepping the
// position from one chunk's start to the next in jumps.
class ChunkPlanner {
public:
    ChunkPlanner(const LoopGeometry& geometry, double q, int64_t chunkBlocks)
        : geometry_(geometry), stepper_(q), chunkBlocks_(chunkBlocks) {}

    std::optional<LoopChunk> Next() {
        if (finished_) return std::nullopt;
        LoopChunk chunk{firstPass_, std::numeric_limits<int64_t>::max(), position_, reportedBlock_};
        const int64_t nextBlock = (++chunks_) * chunkBlocks_;
        if (nextBlock < geometry_.outputBlocks) {
            const int64_t nextPass = (nextBlock * file_block::kSize - kHeaderSize) / kFrameSize;
            const double twoBefore = stepper_.Advance(position_, nextPass - 1 - firstPass_);
            const double before = stepper_.Next(twoBefore);
            // Both passes read (as every pass of a kept frame does), so the reader's blocks
            // after them are the blocks of their pairs.
            if (before < geometry_.farPosition) {
                chunk.endPass = nextPass;
                firstPass_ = nextPass;
                position_ = before;
                reportedBlock_ = geometry_.BlockAfterPair(twoBefore);
                return chunk;
            }
        }
        finished_ = true;
        return chunk;
    }

private:
    const LoopGeometry& geometry_;
    PositionStepper stepper_;
    const int64_t chunkBlocks_;
    int64_t chunks_ = 0;
    int64_t firstPass_ = 1;  // pass 0 belongs to the first chunk, before its loop
    double position_ = 0;
    int64_t reportedBlock_ = 0;  // none yet: the first pass always reports
    bool finished_ = false;
};

// Works out one chunk with a reader and a writer of its own: the same passes, frames and
// percentages as one loop over the whole file would give.
class ChunkResampler {
public:
    ChunkResampler(const RecordFile& source, const RecordFile& target, const ExactWavePlan& plan,
                   const LoopGeometry& geometry, double q, InterpolationRun run)
        : in_(source), target_(target), plan_(plan), geometry_(geometry), stepper_(q), run_(run) {
        in_.SetReadableEnd(geometry.readableEnd);
    }

    // Writes the chunk's frames; returns the percentages its passes report, in order. Progress is
    // reported on the first pass and on each pass after one that moved the reader to another
    // block.
    std::vector<int64_t> Run(const LoopChunk& chunk) {
        BlockWriter out(target_, file_block::Of(kHeaderSize + chunk.firstPass * kFrameSize));
        std::vector<int64_t> reports;
        double position = chunk.position;
        int64_t k = chunk.firstPass - 1;
        if (k == 0) {
            WriteHeader(out, plan_.layout, plan_.outputBytes);
            WriteFrame(out, 0, 0.0);
        } else {
            uint8_t pair[8];  // the pass before the chunk's, so that the reader holds its blocks
            ReadPair(position, pair);
        }
        int64_t lastReportedBlock = chunk.reportedBlock;
        const int64_t lastBulkPass = std::min(chunk.endPass, geometry_.keptFrames) - 1;
        do {
            position = stepper_.Next(position);
            ++k;
            if (lastReportedBlock != in_.currentBlock()) {
                reports.push_back(Round(Divide(position, geometry_.framesFloat) * 100));
                lastReportedBlock = in_.currentBlock();
            }
            WriteFrame(out, k, position);
            if (lastReportedBlock == in_.currentBlock())
                RunInsideBlocks(out, position, k, lastBulkPass);
        } while (k + 1 < chunk.endPass && geometry_.Continues(position, k));
        out.Flush();
        return reports;
    }

private:
    // The frame at position, its bytes through the reader; beyond the data everything reads as
    // zero, and such far positions cannot even be cut.
    StereoSample FrameAt(double position) {
        if (!(position < geometry_.farPosition)) return {0, 0};
        uint8_t pair[8];
        ReadPair(position, pair);
        return wave_frame::FrameAt(pair,
                                   position - static_cast<double>(static_cast<int64_t>(position)));
    }

    // Frames n and n + 1 for position (below farPosition), through the reader.
    void ReadPair(double position, uint8_t (&pair)[8]) {
        in_.ReadBytes<8>(geometry_.PairOffset(position), pair);
    }

    // Frame k at position; frames past the ones kept are not stored.
    void WriteFrame(BlockWriter& out, int64_t k, double position) {
        const StereoSample frame = FrameAt(position);
        if (k != 0 && k >= geometry_.keptFrames) return;
        uint8_t bytes[kFrameSize];
        wave_frame::Store(bytes, frame);
        out.WriteBytes<kFrameSize>(kHeaderSize + k * kFrameSize, bytes);
    }

    // The same passes as Run's, up to lastPass, for as long as they need neither another block of
    // either file, nor a report, nor an extended step of the position: the bulk of the work, as
    // one run of the vector form.
    void RunInsideBlocks(BlockWriter& out, double& position, int64_t& k, int64_t lastPass) {
        const int64_t fillingStart = out.fillingStart();
        const int64_t lastInBlock =
            (fillingStart + BlockWriter::kBlockSize - kHeaderSize) / kFrameSize - 1;
        const int64_t most =
            std::min({stepper_.FastSteps(position), lastPass - k, lastInBlock - k});
        // Only pairs wholly inside the current block: the reader stays where it is.
        const int64_t heldStart = in_.heldStart();
        const int64_t heldBytes = in_.heldEnd() - geometry_.dataStart;
        if (most <= 0 || heldBytes < 8) return;
        const auto lastPair = static_cast<double>((heldBytes - 8) / kFrameSize);
        const int64_t count = stepper_.StepsBelow(position, lastPair + 1, most);
        const double step = stepper_.fastStep();
        const auto firstFrame = static_cast<int64_t>(position + step);
        const int64_t from = geometry_.dataStart + firstFrame * kFrameSize - heldStart;
        if (count <= 0 || from < 0) return;
        run_({in_.held() + from, firstFrame, position, step, count,
              out.filling() + (kHeaderSize + (k + 1) * kFrameSize - fillingStart)});
        position += static_cast<double>(count) * step;
        k += count;
    }

    BlockReader in_;
    const RecordFile& target_;
    const ExactWavePlan& plan_;
    const LoopGeometry& geometry_;
    PositionStepper stepper_;
    const InterpolationRun run_;
};

}  // namespace

ExactWaveCheck PlanExactWave(BlockReader& in, int64_t fileSize, double q) {
    WaveLayout layout{};
    try {
        layout = ReadWaveLayout(in, fileSize);
    } catch (const Refused& refusal) {
        return {std::nullopt, refusal};
    }
    if (layout.dataBytes >= static_cast<int64_t>(kTwoGiB)) return {};
    const std::optional<int64_t> outputBytes = OutputDataBytes(layout.dataBytes, q);
    if (!outputBytes) return {};
    return {ExactWavePlan{layout, *outputBytes}, std::nullopt};
}

ExactWaveSpeed::ExactWaveSpeed()
    : run(FastestInterpolationRun()), threads(std::thread::hardware_concurrency() > 1 ? 2 : 1) {}

void ConvertExactWave(const RecordFile& source, const ExactWavePlan& plan,
                      const std::string& targetPath, double q, ProgressSink& sink,
                      const ExactWaveSpeed& speed, const FinishingStep& finish,
                      ExistingTarget existing) {
    ReplacementFile target(targetPath, existing, kHeaderSize + plan.outputBytes);
    const LoopGeometry geometry(plan);
    ChunkPlanner planner(geometry, q, speed.chunkBlocks);
    const int threads = geometry.outputBlocks > speed.chunkBlocks ? speed.threads : 1;
    RunInOrder<LoopChunk, std::vector<int64_t>>(
        threads, [&] { return planner.Next(); },
        [&](const LoopChunk& chunk) {
            return ChunkResampler(source, target.file(), plan, geometry, q, speed.run).Run(chunk);
        },
        [&](const std::vector<int64_t>& reports) {
            for (const int64_t percent : reports) sink.Report(percent);
        });
    target.file().Truncate(kHeaderSize + plan.outputBytes);
    if (finish) finish(target.file(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    target.Commit();
}
