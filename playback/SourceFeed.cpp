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
// Of a loop, kept decoded: its start, about as far as the feed decodes ahead, so that decoding has
// caught up before the render reads beyond; and after its end, what a seam's crossfade reads of
// the pass that ends (the kept pitch's stretcher reads ahead of what it gives out).
constexpr int64_t kKeptStartFrames = kAheadFrames + kPieceFrames;
constexpr int64_t kKeptEndFrames = 16384;
// Where decoding goes on after going round: before the kept start ends, so that a render reading
// across it finds the frames on the other side.
constexpr int64_t kRoundOverlap = kPieceFrames;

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
            wake_.wait(lock, [&] {
                return stopping_ || seekAsked_ || loopAsked_ ||
                       (!atEnd && queuedFrames_ < kAheadFrames);
            });
            if (stopping_) return;
            if (loopAsked_) {
                const std::pair<int64_t, int64_t> loop = *loopAsked_;
                const unsigned asked = loopGeneration_;
                loopAsked_.reset();
                lock.unlock();
                std::vector<Kept> kept = DecodeKept(loop, next, atEnd);
                lock.lock();
                if (asked == loopGeneration_) keptReady_ = std::move(kept);
                continue;
            }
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
        if (generation != generation_) continue;  // a seek came meanwhile
        if (got < kPieceFrames) {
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

// The loop's kept frames, read aside; decoding then goes on at `resumeAt`.
std::vector<SourceFeed::Kept> SourceFeed::DecodeKept(std::pair<int64_t, int64_t> loop,
                                                     int64_t resumeAt, bool& atEnd) {
    const int channels = info_.channels;
    const auto [start, end] = loop;
    std::vector<Kept> kept;
    const auto keep = [&](int64_t first, int64_t frames) {
        Kept piece{first, std::vector<float>(static_cast<std::size_t>(frames * channels))};
        int64_t got = 0;
        try {
            if (decoded_->Seek(first)) got = decoded_->Read(piece.samples.data(), frames);
        } catch (const std::exception&) {
            got = 0;  // not kept: going round then waits for the decoder
        }
        piece.samples.resize(static_cast<std::size_t>(got * channels));
        if (unit_ != 1)
            for (float& s : piece.samples) s = std::nearbyint(s * unit_);
        if (got > 0) kept.push_back(std::move(piece));
    };
    const int64_t startFrames = std::min(kKeptStartFrames, end + kKeptEndFrames - start);
    keep(start, startFrames);
    if (start + startFrames < end + kKeptEndFrames) keep(end, kKeptEndFrames);
    if (!atEnd) atEnd = resumeAt >= end_ || !decoded_->Seek(resumeAt);
    return kept;
}

void SourceFeed::KeepLoop(std::optional<std::pair<int64_t, int64_t>> loop) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++loopGeneration_;
        loopAsked_ = loop;
        keptReady_.reset();
    }
    wake_.notify_all();
    loop_ = loop;
    kept_.clear();
}

void SourceFeed::Round() {
    if (const std::optional<int64_t> beyond = BeyondKeptStart()) Seek(*beyond);
}

std::optional<int64_t> SourceFeed::BeyondKeptStart() const {
    if (!loop_ || kept_.empty()) return std::nullopt;
    const int64_t keptEnd =
        kept_.front().first + static_cast<int64_t>(kept_.front().samples.size()) / info_.channels;
    if (keptEnd >= loop_->second) return std::nullopt;
    return std::max(loop_->first, keptEnd - kRoundOverlap);
}

bool SourceFeed::WithinKeptStart(int64_t n) const {
    const std::optional<int64_t> beyond = BeyondKeptStart();
    return beyond && n >= kept_.front().first && n < *beyond;
}

// Frames from n on out of the loop's kept ones, where they hold n and the next (or the end).
const float* SourceFeed::FromKept(int64_t n, int64_t most, int64_t end, int64_t& frames) {
    const int channels = info_.channels;
    for (const Kept& piece : kept_) {
        const int64_t last = piece.first + static_cast<int64_t>(piece.samples.size()) / channels;
        if (n < piece.first || n >= last) continue;
        const int64_t available = last - n;
        const float* from = piece.samples.data() + (n - piece.first) * channels;
        if (last >= end && available < most) {
            padded_.assign(from, from + available * channels);
            padded_.resize(static_cast<std::size_t>(most * channels), 0.0f);
            frames = most;
            return padded_.data();
        }
        if (available < std::min<int64_t>(most, 2)) continue;
        frames = std::min(available, most);
        return from;
    }
    return nullptr;
}

void SourceFeed::Seek(int64_t n) {
    // Within the loop's kept start the kept frames play while what comes after them is decoded,
    // as after going round: decoded from n, the frames ahead would end short of where the render
    // leaves the kept ones, and a busy machine's decoder would not catch up in time.
    if (WithinKeptStart(n)) n = *BeyondKeptStart();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        seekTo_ = std::max<int64_t>(n, 0);
        seekAsked_ = true;
        queue_.clear();
        queuedFrames_ = 0;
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
    if (loop_) {
        bool keptNow = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (keptReady_) {
                kept_ = *std::exchange(keptReady_, std::nullopt);
                keptNow = true;
            }
        }
        // Decoding, sought before they came, goes on beyond them.
        if (keptNow && WithinKeptStart(n)) Seek(n);
        if (const float* kept = FromKept(n, most, end, frames)) return kept;
    }
    // Frames behind the decoded ones come again only once asked for.
    if (n < first_) {
        Seek(n);
        frames = 0;
        return nullptr;
    }
    // What lies more than a while before n is no longer wanted: a mode switched to starts behind
    // where the other read.
    const auto heldFrames = [&] { return static_cast<int64_t>(held_.size()) / channels; };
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
    return frames > 0 ? held_.data() + (n - first_) * channels : nullptr;
}
