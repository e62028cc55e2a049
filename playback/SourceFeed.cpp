/*
 * Decodes a song on a thread of its own and hands it out in order. Decode reads pieces into queue_
 * and sleeps when enough is waiting; Frames, on the consumer's thread, pulls them through Take
 * into held_ and returns a pointer without waiting for the decoder. The mutex guards the queue,
 * the seek request and end_, while first_ and held_ belong to the consumer alone. A seek raises
 * generation_, by which pieces decoded for an older place are recognised and dropped.
 */
#include "playback/SourceFeed.h"

#include <algorithm>
#include <cmath>

#include "platform/Refused.h"
#include "soundfile/SampleType.h"
#include "soundfile/SoundFileMessages.h"

namespace {

constexpr int64_t kPieceFrames = 4096;
constexpr int64_t kAheadFrames = 65536;  // about 1.5 s at 44.1 kHz
constexpr int64_t kBehindFrames = 65536;

}  // namespace

SourceFeed::SourceFeed(const std::string& path) : file_(RecordFile::OpenForReading(path)) {
    std::string why;
    decoded_.emplace(SoundFile::OpenForReading(file_.descriptor(), why));
    if (!decoded_->IsOpen()) throw Refused(soundfile_messages::kNotAudio, why);
    info_ = decoded_->info();
    channelMap_ = decoded_->channelMap();
    const SampleType type = SourceSamplesOf(info_.format).type;
    // Integers of up to 24 bits are whole floats in their own range; wider ones, rare, are
    // rounded to 24 significant bits.
    if (type.kind == SampleType::Kind::kInteger) {
        // libsndfile scales integers to floats within 1.0. For 16 bits unit_ is 2^15 = 32768, so
        // 0.5 becomes 16384.
        integerBits_ = type.bits;
        unit_ = std::ldexp(1.0f, type.bits - 1);
    }
    end_ = info_.frames;
    // Started last, since the thread reads the fields set above.
    decoder_ = std::thread([this] { Decode(); });
}

SourceFeed::~SourceFeed() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    decoder_.join();
}

void SourceFeed::Decode() {
    const int channels = info_.channels;
    int64_t next = 0;
    unsigned generation = 0;
    bool atEnd = false;
    std::vector<float> samples;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With 65536 frames queued the thread sleeps until Take makes room; at the end of the
            // song, only a seek or the destructor gets it going.
            wake_.wait(lock, [&] {
                return stopping_ || seekAsked_ || (!atEnd && queuedFrames_ < kAheadFrames);
            });
            if (stopping_) return;
            if (seekAsked_) {
                seekAsked_ = false;
                next = seekTo_;
                generation = generation_;
                atEnd = next >= end_ || !decoded_->Seek(next);
                if (atEnd) continue;
            }
        }
        samples.resize(static_cast<std::size_t>(kPieceFrames * channels));
        int64_t got = 0;
        try {
            got = decoded_->Read(samples.data(), kPieceFrames);
        } catch (const std::exception&) {
            got = 0;  // a read error ends the song where it happened
        }
        samples.resize(static_cast<std::size_t>(got * channels));
        if (unit_ != 1)
            for (float& s : samples) s = std::nearbyint(s * unit_);
        const std::lock_guard<std::mutex> lock(mutex_);
        // The read ran without the lock, so a seek may have outdated it; the piece is dropped and
        // the next round takes up the seek.
        if (generation != generation_) continue;  // a seek came meanwhile
        if (got < kPieceFrames) {
            // A short read marks the end: 1000 frames got at 8192 put end_ at 9192.
            end_ = next + got;
            atEnd = true;
        }
        if (got > 0) {
            queue_.push_back({next, generation, std::move(samples)});
            queuedFrames_ += got;
            samples = {};
        }
        next += got;
    }
}

void SourceFeed::Seek(int64_t n) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        seekTo_ = std::max<int64_t>(n, 0);
        seekAsked_ = true;
        queue_.clear();
        queuedFrames_ = 0;
        // An end found early, perhaps through a read error, is lifted to the declared length
        // again, so that the new place can be tried.
        end_ = std::max(end_, info_.frames);
    }
    wake_.notify_all();
    first_ = std::max<int64_t>(n, 0);
    held_.clear();
}

int64_t SourceFeed::end() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return end_;
}

// Moves the next decoded piece of this generation to the held frames; false when none is ready.
bool SourceFeed::Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!queue_.empty() && queue_.front().generation != generation_) queue_.pop_front();
    if (queue_.empty()) return false;
    Piece piece = std::move(queue_.front());
    queue_.pop_front();
    queuedFrames_ -= static_cast<int64_t>(piece.samples.size()) / info_.channels;
    if (heldGeneration_ != piece.generation) {
        heldGeneration_ = piece.generation;
        first_ = piece.first;
        held_.clear();
    }
    lock.unlock();
    wake_.notify_all();
    held_.insert(held_.end(), piece.samples.begin(), piece.samples.end());
    return true;
}

const float* SourceFeed::Frames(int64_t n, int64_t most, int64_t& frames) {
    const int channels = info_.channels;
    const int64_t end = this->end();
    if (n >= end) {
        silence_.assign(static_cast<std::size_t>(most * channels), 0.0f);
        frames = most;
        return silence_.data();
    }
    // What lies more than a while before n is no longer wanted: a mode switched to starts behind
    // where the other read.
    const auto heldFrames = [&] { return static_cast<int64_t>(held_.size()) / channels; };
    // Keeps 65536 frames behind n: with n at 100000 and first_ at 0, up to 34464 frames go.
    if (n - kBehindFrames > first_) {
        const int64_t drop = std::min(n - kBehindFrames - first_, heldFrames());
        held_.erase(held_.begin(), held_.begin() + drop * channels);
        first_ += drop;
    }
    while (first_ + heldFrames() < std::min(n + most, end) && Take()) {
    }
    frames = n < first_ ? 0 : std::min(first_ + heldFrames() - n, most);
    if (frames < most && first_ + heldFrames() >= end && n >= first_) {
        // The end is held: the rest is silence.
        held_.resize(static_cast<std::size_t>((n - first_ + most) * channels), 0.0f);
        frames = most;
    }
    // Points into held_, so it is good only until the next Frames or Seek. It is null if nothing
    // from n on is decoded yet or n lies before what is held.
    return frames > 0 ? held_.data() + (n - first_) * channels : nullptr;
}
