// Two files compared as a player reads them, by libavformat: every stream's parameters (its kind,
// codec, the codec's setup bytes, rate, channels, picture size, time base) and every packet in the
// order the demuxer gives them (its stream, bytes, times, duration, flags and side data), video,
// sound, subtitles and data alike. Where the packets lie in the files, and their tags, may differ.
// Both are read through descriptors that stay the caller's.
#pragma once

#include <string>

// False where they differ, or where either cannot be read to its end (a packet that FFmpeg
// refuses is not known to be the same, even in both); `why` then says where, in German.
bool SameFfmpegPackets(int one, int other, std::string& why);
