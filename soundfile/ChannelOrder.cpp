/*
 * Builds a table giving, for each song place, the file channel it draws from, and keeps it only
 * where it differs from the identity. An empty table alone means an unchanged order, so the
 * constructor's early returns leave the order as it is, and InSongOrder then hands its argument
 * back.
 */
#include "soundfile/ChannelOrder.h"

#include <algorithm>
#include <numeric>

#include "soundfile/WaveSpeakers.h"

ChannelOrder::ChannelOrder(const std::vector<int>& speakers) {
    const std::vector<int> usual = UsualSpeakers(static_cast<int>(speakers.size()));
    if (usual.empty()) return;
    std::vector<int> sorted = speakers;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.front() < 0 || sorted.back() > kHighestSpeaker ||
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return;
    const std::size_t channels = speakers.size();
    // The value `channels`, no valid index, marks a place still without a channel. With usual
    // places 0 to 5, speakers {0, 2, 1, 9, 10, 3} first give {0, 2, 1, 5, 6, 6}; channels 3 and 4
    // then fill the last two places.
    std::vector<std::size_t> fileChannelOf(channels, channels);
    std::vector<bool> taken(channels, false);
    for (std::size_t place = 0; place < channels; ++place) {
        const auto own = std::find(speakers.begin(), speakers.end(), usual[place]);
        if (own == speakers.end()) continue;
        fileChannelOf[place] = static_cast<std::size_t>(own - speakers.begin());
        taken[fileChannelOf[place]] = true;
    }
    std::vector<std::size_t> left;  // the file's channels without their place, in WAV's order
    for (std::size_t c = 0; c < channels; ++c)
        if (!taken[c]) left.push_back(c);
    std::sort(left.begin(), left.end(),
              [&](std::size_t a, std::size_t b) { return speakers[a] < speakers[b]; });
    auto next = left.begin();
    for (std::size_t& channel : fileChannelOf)
        if (channel == channels) channel = *next++;
    std::vector<std::size_t> same(channels);
    std::iota(same.begin(), same.end(), std::size_t{0});
    if (fileChannelOf != same) fileChannelOf_ = std::move(fileChannelOf);
}

std::vector<int> ChannelOrder::InSongOrder(const std::vector<int>& ofFileChannels) const {
    if (keepsOrder()) return ofFileChannels;
    std::vector<int> inSong;
    for (const std::size_t channel : fileChannelOf_) inSong.push_back(ofFileChannels[channel]);
    return inSong;
}
