/*
 * Translates between libsndfile's names for channel places and the bit numbers of WAV's speaker
 * mask, and gives the customary places for a channel count. One table indexed by bit number serves
 * both directions of the translation. Each list has one entry per channel, in channel order, and
 * an empty list means that no places are known.
 */
#include "soundfile/WaveSpeakers.h"

#include <sndfile.h>

#include <algorithm>

namespace {

// Bit positions, not masks. 6 and 7, the places left and right of the centre, are left out because
// no layout below uses them.
constexpr int FL = 0, FR = 1, FC = 2, LFE = 3, BL = 4, BR = 5, BC = 8, SL = 9, SR = 10;

// libsndfile's places, in the order of WAV's bits.
constexpr int kChannelMapOfBit[kHighestSpeaker + 1] = {
    SF_CHANNEL_MAP_FRONT_LEFT,
    SF_CHANNEL_MAP_FRONT_RIGHT,
    SF_CHANNEL_MAP_FRONT_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};

// Names that share a place with another come first, since the table holds one name per bit. The
// rest give their index: side left is 9.
int SpeakerOf(int place) {
    switch (place) {
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_CENTER:
            return FC;
        case SF_CHANNEL_MAP_LEFT:
            return FL;
        case SF_CHANNEL_MAP_RIGHT:
            return FR;
        default:
            break;
    }
    const auto* found = std::find(std::begin(kChannelMapOfBit), std::end(kChannelMapOfBit), place);
    return found == std::end(kChannelMapOfBit)
               ? kNoSpeaker
               : static_cast<int>(found - std::begin(kChannelMapOfBit));
}

}  // namespace

// Each list ascends by bit number, the order in which WAV stores its channels.
std::vector<int> UsualSpeakers(int channels) {
    switch (channels) {
        case 1:
            return {FC};
        case 2:
            return {FL, FR};
        case 3:
            return {FL, FR, FC};
        case 4:
            return {FL, FR, BL, BR};
        case 5:
            return {FL, FR, FC, BL, BR};
        case 6:
            return {FL, FR, FC, LFE, BL, BR};
        case 7:
            return {FL, FR, FC, LFE, BC, SL, SR};
        case 8:
            return {FL, FR, FC, LFE, BL, BR, SL, SR};
        default:
            return {};
    }
}

// From three channels on, the centre comes second wherever there is one, and the LFE last. Counts
// of 1, 2 and 4 match the usual order.
std::vector<int> VorbisSpeakers(int channels) {
    switch (channels) {
        case 3:
            return {FL, FC, FR};
        case 5:
            return {FL, FC, FR, BL, BR};
        case 6:
            return {FL, FC, FR, BL, BR, LFE};
        case 7:
            return {FL, FC, FR, SL, SR, BC, LFE};
        case 8:
            return {FL, FC, FR, SL, SR, BL, BR, LFE};
        default:
            return UsualSpeakers(channels);
    }
}

std::vector<int> SpeakersOfChannelMap(const std::vector<int>& channelMap) {
    std::vector<int> speakers;
    for (const int place : channelMap) speakers.push_back(SpeakerOf(place));
    return speakers;
}

// A single channel is mono whatever its speaker. A number outside the table becomes invalid rather
// than being left out, so later channels keep their index.
std::vector<int> ChannelMapOf(const std::vector<int>& speakers) {
    if (speakers.size() == 1) return {SF_CHANNEL_MAP_MONO};
    std::vector<int> map;
    for (const int speaker : speakers)
        map.push_back(speaker >= 0 && speaker <= kHighestSpeaker ? kChannelMapOfBit[speaker]
                                                                 : SF_CHANNEL_MAP_INVALID);
    return map;
}
