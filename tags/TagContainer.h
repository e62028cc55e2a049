// The ways a file holds its tags, as TagLib reads and writes them: ID3v2 at the head of an MP3,
// ID3v2 and RIFF INFO chunks in a WAV file, an ID3v2 chunk in AIFF, Vorbis comments in FLAC, Ogg
// Vorbis and Opus, iTunes-style items in MP4 (M4A). Which container a file is in is its decoder's finding, not this one's.
#pragma once

enum class TagContainer { kNone, kMpeg, kWave, kAiff, kFlac, kVorbis, kOpus, kMp4 };
