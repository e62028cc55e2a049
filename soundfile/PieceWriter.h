// Writes pieces of frames to a SoundFile on a thread of its own, so that encoding overlaps the
// resampling that fills the next piece (two processor cores, two stages). Integers into plain data
// are packed here and written as bytes, without libsndfile's conversion of each. Three pieces of
// constant size circulate, so memory stays constant. An error of a write is raised again by the
// next Next() or by Finish(); destroying the writer without Finish() drops what still waits.
// A lossy encoder gets floats within full scale, a sample that is no number as silence: LAME
// aborts the program on either, and no decoder gives more than full scale back.
#pragma once

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "soundfile/SampleType.h"
#include "soundfile/SoundFile.h"

template <typename Sample>
class PieceWriter {
public:
    // `asBytes`: integers into plain integer data are written as bytes (SoundFile::sampleBytes);
    // floats keep libsndfile's writing, which also keeps their peaks.
    PieceWriter(SoundFile& target, int channels, int64_t pieceFrames, bool asBytes)
        : target_(target), channels_(channels) {
        for (int i = 0; i < kPieces; ++i) {
            pieces_[i].resize(static_cast<std::size_t>(pieceFrames * channels));
            free_.push_back(i);
        }
        if constexpr (std::is_same_v<Sample, int32_t>) {
            const std::optional<SampleBytes>& bytes = target.sampleBytes();
            if (asBytes && bytes && bytes->integers()) {
                bytes_ = bytes;
                // Left uninitialised: the writing thread's first packing touches it.
                raw_.reset(
                    new uint8_t[static_cast<std::size_t>(pieceFrames * channels * bytes->width())]);
            }
        }
        if constexpr (std::is_floating_point_v<Sample>)
            toFullScale_ = SourceSamplesOf(target.info().format).lossy;
        thread_ = std::thread([this] { WriteWhatComes(); });
    }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    ~PieceWriter() {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // A piece to fill, for the next Submit.
    Sample* Next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || error_; });
        RaiseError();
        filling_ = free_.front();
        free_.pop_front();
        return pieces_[filling_].data();
    }

    // Hands over the first `frames` frames of the piece that Next gave.
    void Submit(int64_t frames) {
        {
            std::lock_guard lock(mutex_);
            full_.push_back({filling_, frames});
        }
        changed_.notify_all();
    }

    // Waits until every piece is written.
    void Finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return free_.size() == kPieces || error_; });
        RaiseError();
    }

private:
    static constexpr int kPieces = 3;

    void RaiseError() {
        if (error_) std::rethrow_exception(error_);
    }

    void WriteWhatComes() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !full_.empty() || abandoned_; });
            if (abandoned_) return;
            const auto [piece, frames] = full_.front();
            full_.pop_front();
            lock.unlock();
            std::exception_ptr error;
            try {
                Encode(pieces_[piece].data(), frames);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            free_.push_back(piece);
            if (error) error_ = error;
            changed_.notify_all();
            if (error_) return;
        }
    }

    void Encode(Sample* samples, int64_t frames) {
        if constexpr (std::is_floating_point_v<Sample>) {
            if (toFullScale_)
                for (Sample* s = samples; s != samples + frames * channels_; ++s)
                    *s = std::isnan(*s) ? Sample{0} : std::clamp(*s, Sample{-1}, Sample{1});
        }
        if constexpr (std::is_same_v<Sample, int32_t>) {
            if (bytes_) {
                bytes_->Pack(samples, frames * channels_, raw_.get());
                return target_.WriteBytes(raw_.get(), frames);
            }
        }
        target_.Write(samples, frames);
    }

    SoundFile& target_;
    const int channels_;
    std::optional<SampleBytes> bytes_;
    std::unique_ptr<uint8_t[]> raw_;  // the writing side's
    bool toFullScale_ = false;
    std::vector<Sample> pieces_[kPieces];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> free_;
    std::deque<std::pair<int, int64_t>> full_;
    int filling_ = -1;
    bool abandoned_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};
