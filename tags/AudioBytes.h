// Whether two files hold the same audio, byte for byte, whatever their tags: what writing a tag
// must leave as it was. MP3: everything between its leading ID3v2 tags and its APE and ID3v1
// tags at the end; FLAC: everything after its metadata blocks; WAV and AIFF: the format and the
// sample data chunks; Ogg Vorbis and Opus: every packet but the comment header, and each page's
// granule position; MP4: the media data boxes, and every offset into them (a fragment's too:
// Mp4Offsets.h) pointing at the same bytes.
// Reads through the descriptors only (pread), as many bytes as the audio has, once each.
#pragma once

#include "tags/TagContainer.h"

// False too where either file is not what `container` says, or cannot be read.
bool SameAudioBytes(int one, int other, TagContainer container);
