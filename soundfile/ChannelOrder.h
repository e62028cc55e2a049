// How a file's channels map onto a song's as the program holds it: in WAV's order of the usual
// places for their count (WaveSpeakers.h), whatever order and places the file gives them. Each
// channel goes to the usual place of its own speaker; those whose speaker the usual places lack
// take the places left over, in WAV's order (a 5.1 file's side channels take the rear places,
// a 6.1 file's rear ones the sides). Files beyond 8 channels, or whose places are unknown or
// named twice, keep their order. Which places a file gives its channels is the caller's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class ChannelOrder {
public:
    ChannelOrder() = default;  // the file's order is the song's
    // For a file whose channels sound at `speakers` (WAV's bits), in its order.
    explicit ChannelOrder(const std::vector<int>& speakers);

    bool keepsOrder() const { return fileChannelOf_.empty(); }

    // The file's frames, in place, into the song's order.
    template <typename T>
    void IntoSong(T* frames, int64_t count) const {
        if (keepsOrder()) return;
        const std::size_t channels = fileChannelOf_.size();
        T file[kMostChannels];
        for (int64_t i = 0; i < count; ++i, frames += channels) {
            std::copy(frames, frames + channels, file);
            for (std::size_t c = 0; c < channels; ++c) frames[c] = file[fileChannelOf_[c]];
        }
    }
    // The song's frames into the file's order, `count` frames from `song` to `file`; only where
    // the order is not kept.
    template <typename T>
    void IntoFile(const T* song, T* file, int64_t count) const {
        const std::size_t channels = fileChannelOf_.size();
        for (int64_t i = 0; i < count; ++i, song += channels, file += channels)
            for (std::size_t c = 0; c < channels; ++c) file[fileChannelOf_[c]] = song[c];
    }
    // Anything said of each of the file's channels (its place, say), in the song's order.
    std::vector<int> InSongOrder(const std::vector<int>& ofFileChannels) const;

private:
    static constexpr std::size_t kMostChannels = 8;
    std::vector<std::size_t> fileChannelOf_;  // of each song channel; empty: the same
};
