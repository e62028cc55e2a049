// Where a channel sounds, named as WAV names it: the number of the bit in WAVE_FORMAT_EXTENSIBLE's
// channel mask (0 front left, 1 front right, 2 centre, 3 LFE, 4 and 5 rear, 6 and 7 beside the
// centre, 8 rear centre, 9 and 10 side, 11 to 17 above), which FFmpeg's AVChannel numbers alike;
// kNoSpeaker for a channel no such place names. Also the usual places of each channel count (the
// speakers FLAC and Vorbis give 1 to 8 channels), Vorbis' order of them, and libsndfile's names
// (SF_CHANNEL_MAP_*) of places. Which file holds which channels, and their order, is others'.
#pragma once

#include <vector>

inline constexpr int kNoSpeaker = -1;
inline constexpr int kHighestSpeaker = 17;

// The usual places of `channels` channels in WAV's order: mono; stereo; left, right, centre;
// quad; 5.0; 5.1; 6.1 (rear centre and sides); 7.1 (rear and sides). Empty beyond 8.
std::vector<int> UsualSpeakers(int channels);

// The same places in Vorbis' order (Opus' in its mapping family 1): centre between left and
// right, the LFE last. Empty beyond 8.
std::vector<int> VorbisSpeakers(int channels);

// libsndfile's names of places as WAV's bits, kNoSpeaker for those it has none for (ambisonic
// ones, say), and back; a single channel is mono.
std::vector<int> SpeakersOfChannelMap(const std::vector<int>& channelMap);
std::vector<int> ChannelMapOf(const std::vector<int>& speakers);
