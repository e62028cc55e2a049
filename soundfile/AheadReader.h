// Decodes a SoundFile on a thread of its own, a few pieces ahead of the frames asked for, so that
// decoding (FLAC, MP3, Vorbis, Opus: most of a conversion's work; for plain PCM the reading and
// libsndfile's conversion of the samples) runs beside the resampling and the writing instead of
// before them. Plain data is read as its bytes and unpacked here as it is given, without
// libsndfile's conversion of each sample (its integers in their own range where givesShifted()
// says so). Read gives the frames in order as SoundFile::Read would:
// fewer only at the file's end (or at `frames`, read no further), and a decoder's error is raised
// again by the Read that reaches it. A few pieces of constant size circulate, so memory stays
// constant; destroying the reader stops its thread at the next piece.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "soundfile/SoundFile.h"

template <typename Sample>
class AheadReader {
public:
    // `asBytes`: plain data is read as its bytes (SoundFile::sampleBytes), integers from it
    // shifted down by `down` bits (their own range, say), as givesShifted() tells.
    AheadReader(SoundFile& file, int channels, int64_t frames, bool asBytes, int down)
        : file_(file),
          channels_(channels),
          bytes_(asBytes ? file.sampleBytes() : std::nullopt),
          pieceFrames_(
              std::max<int64_t>((bytes_ ? kBytePieceSamples : kPieceSamples) / channels, 256)),
          down_(down),
          left_(frames) {
        const auto samples = static_cast<std::size_t>(pieceFrames_ * channels);
        for (int i = 0; i < kPieces; ++i) {
            if (bytes_)
                // Left uninitialised: the reading thread's first read touches them, not this one.
                pieces_[i].bytes.reset(
                    new uint8_t[samples * bytes_->width() + SampleBytes::kReadPast]);
            else
                pieces_[i].samples.resize(samples);
            free_.push_back(i);
        }
        thread_ = std::thread([this] { DecodeAhead(); });
    }
    AheadReader(const AheadReader&) = delete;
    AheadReader& operator=(const AheadReader&) = delete;
    ~AheadReader() {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    bool givesShifted() const { return bytes_.has_value(); }

    int64_t Read(Sample* into, int64_t wanted) {
        int64_t given = 0;
        while (given < wanted) {
            if (current_ < 0 && !TakeNextPiece()) break;
            Piece& piece = pieces_[current_];
            const int64_t count = std::min(wanted - given, piece.frames - used_);
            Give(piece, count, into + given * channels_);
            given += count;
            used_ += count;
            if (used_ == piece.frames) ReleaseCurrent();
        }
        return given;
    }

private:
    static constexpr int kPieces = 4;
    // A piece holds as many samples whatever the channels, so memory stays small for many.
    static constexpr int64_t kPieceSamples = 16384;
    // Plain data read as bytes meets no decoder's error, whose place among the frames a piece's
    // size would move; its pieces take four times as many, for fewer handovers.
    static constexpr int64_t kBytePieceSamples = 4 * kPieceSamples;

    struct Piece {
        std::vector<Sample> samples;
        std::unique_ptr<uint8_t[]> bytes;  // instead, for plain data read as bytes
        int64_t frames = 0;
    };

    // False at the end; raises the decoder's error where it met one.
    bool TakeNextPiece() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !full_.empty() || ended_; });
        if (full_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        current_ = full_.front();
        full_.pop_front();
        used_ = 0;
        return true;
    }

    void ReleaseCurrent() {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(current_);
        }
        current_ = -1;
        changed_.notify_all();
    }

    void DecodeAhead() {
        std::unique_lock lock(mutex_);
        while (left_ > 0) {
            changed_.wait(lock, [this] { return !free_.empty() || abandoned_; });
            if (abandoned_) return;
            const int index = free_.front();
            free_.pop_front();
            lock.unlock();
            Piece& piece = pieces_[index];
            const int64_t asked = std::min(pieceFrames_, left_);
            std::exception_ptr error;
            try {
                piece.frames = Decode(piece, asked);
            } catch (...) {
                error = std::current_exception();
                piece.frames = 0;
            }
            lock.lock();
            left_ = piece.frames < asked || error ? 0 : left_ - asked;
            error_ = error;
            if (piece.frames > 0)
                full_.push_back(index);
            else
                free_.push_back(index);
            changed_.notify_all();
        }
        ended_ = true;
        changed_.notify_all();
    }

    // Plain data stays bytes until it is given: unpacked by the reading side into the memory it
    // reads next, it crosses between the processors' caches once, and in fewer bytes.
    int64_t Decode(Piece& piece, int64_t frames) {
        return bytes_ ? file_.ReadBytes(piece.bytes.get(), frames)
                      : file_.Read(piece.samples.data(), frames);
    }

    // `count` frames of the current piece from used_ on.
    void Give(const Piece& piece, int64_t count, Sample* into) const {
        const int64_t samples = count * channels_;
        if (!bytes_) {
            std::memcpy(into, piece.samples.data() + used_ * channels_,
                        static_cast<std::size_t>(samples) * sizeof(Sample));
            return;
        }
        const uint8_t* const from = piece.bytes.get() + used_ * channels_ * bytes_->width();
        if constexpr (std::is_integral_v<Sample>)
            bytes_->Unpack(from, samples, into, down_);
        else
            bytes_->Unpack(from, samples, into);
    }

    SoundFile& file_;
    const int channels_;
    const std::optional<SampleBytes> bytes_;
    const int64_t pieceFrames_;
    const int down_;
    Piece pieces_[kPieces];
    int current_ = -1;  // the piece being read from, the reading side's
    int64_t used_ = 0;  // its frames already given
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> free_;
    std::deque<int> full_;
    int64_t left_;  // frames still to decode, the decoding side's
    bool ended_ = false;
    bool abandoned_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};
