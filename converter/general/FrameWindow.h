// The source frames that the general path interpolates between, streamed from a SoundFile in
// pieces of constant size: Pair(n) gives frames n and n + 1 one after the other, for n that never
// falls. Frames from `frames` on, and any that the file lacks, are silence; end() tells where the
// file really ended once reading has found out, well ahead of the frames asked for. Integer
// samples are held in their own range (shifted down from libsndfile's full 32-bit scale). A
// window that decodes ahead reads through an AheadReader, on a thread of its own, and never seeks;
// `asBytes` lets it read plain data as its bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "soundfile/AheadReader.h"
#include "soundfile/SoundFile.h"

template <typename Sample>
class FrameWindow {
public:
    FrameWindow(SoundFile& file, int channels, int64_t frames, int integerBits, bool canSeek,
                bool decodeAhead, bool asBytes)
        : file_(file),
          channels_(channels),
          frames_(frames),
          shift_(32 - integerBits),
          canSeek_(canSeek && !decodeAhead),
          end_(frames),
          samples_(static_cast<std::size_t>(kCapacity) * channels) {
        if (decodeAhead) ahead_.emplace(file, channels, frames, asBytes, shift_);
    }

    const Sample* Pair(int64_t n) {
        if (n < first_ || n + 2 > first_ + held_) MoveTo(n);
        return &samples_[static_cast<std::size_t>((n - first_) * channels_)];
    }

    // The frame count the file declared, or the smaller one it turned out to hold.
    int64_t end() const { return end_; }

    static constexpr int64_t kCapacity = 8192;  // frames

    // The frames held now, from first() to heldEnd(): Pair(n) for n in [first(), heldEnd() - 1)
    // is held() + (n - first()) x channels, and reads nothing.
    int64_t first() const { return first_; }
    int64_t heldEnd() const { return first_ + held_; }
    const Sample* held() const { return samples_.data(); }

private:
    Sample* At(int64_t index) { return &samples_[static_cast<std::size_t>(index * channels_)]; }

    void MoveTo(int64_t n) {
        const int64_t heldEnd = first_ + held_;
        if (n < heldEnd) {
            std::memmove(At(0), At(n - first_),
                         static_cast<std::size_t>((heldEnd - n) * channels_) * sizeof(Sample));
            held_ = heldEnd - n;
        } else {
            Skip(n - read_);
            held_ = 0;
        }
        first_ = n;
        Fill();
    }

    // Passes over frames that no output frame needs: a seek in uncompressed files, else reading.
    void Skip(int64_t count) {
        if (count <= 0) return;
        if (canSeek_ && count > kCapacity && file_.Seek(read_ + count)) {
            read_ += count;
            return;
        }
        while (count > 0 && read_ < frames_ && !exhausted_) {
            const int64_t got = ReadFromFile(At(0), std::min(count, kCapacity));
            count -= got;
        }
        read_ += count;  // what the file lacked counts as read silence
    }

    int64_t ReadFromFile(Sample* into, int64_t wanted) {
        wanted = std::min(wanted, frames_ - read_);
        const int64_t got = exhausted_ || wanted <= 0 ? 0
                            : ahead_                  ? ahead_->Read(into, wanted)
                                                      : file_.Read(into, wanted);
        if (got < wanted) {
            exhausted_ = true;
            end_ = std::min(end_, read_ + got);
        }
        read_ += got;
        return got;
    }

    void Fill() {
        const int64_t room = kCapacity - held_;
        const int64_t got = ReadFromFile(At(held_), room);
        if constexpr (std::is_integral_v<Sample>)
            if (!ahead_ || !ahead_->givesShifted())
                for (Sample* s = At(held_); s != At(held_ + got); ++s) *s >>= shift_;
        std::fill(At(held_ + got), At(kCapacity), Sample{0});
        // Frames past the file's end take the places of those that would have followed.
        read_ += room - got;
        held_ = kCapacity;
    }

    SoundFile& file_;
    const int channels_;
    const int64_t frames_;
    const int shift_;
    const bool canSeek_;
    int64_t end_;
    std::vector<Sample> samples_;
    int64_t first_ = 0;  // index of the frame held at the front
    int64_t held_ = 0;   // frames held from first_ on
    int64_t read_ = 0;   // index of the next frame the file gives
    bool exhausted_ = false;
    std::optional<AheadReader<Sample>> ahead_;  // last: stops its thread before the rest goes
};
