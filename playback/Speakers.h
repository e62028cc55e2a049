// Where each of a file's channels is to sound, as the sound server names speakers: the places
// the file states (a WAV's channel mask, a CAF's or AIFF's channel chunk), else its format's own
// order for the count (WAV and what FFmpeg decodes: the mask's order; FLAC's; Vorbis' for Ogg
// Vorbis and Opus; AIFF's). Channels no order names are auxiliary ones, which the server drops
// on a sink without them (DownMix.h mixes them in instead). Which file it is and how it is read
// is the caller's.
#pragma once

#include <pulse/channelmap.h>

#include <vector>

std::vector<pa_channel_position_t> SpeakersOf(int format, int channels,
                                              const std::vector<int>& stated);
