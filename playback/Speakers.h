// Where each of a song's channels is to sound, as the sound server names speakers: the places
// its file says as read (SoundFile::channelMap: the file's own, else the usual ones for up to 8
// channels), else its format's order for the count (WAV's mask, AIFF's). Channels no order names
// are auxiliary ones, which the server drops on a sink without them (DownMix.h mixes them in
// instead). Which file it is and how it is read is the caller's.
#pragma once

#include <pulse/channelmap.h>

#include <vector>

std::vector<pa_channel_position_t> SpeakersOf(int format, int channels,
                                              const std::vector<int>& stated);
