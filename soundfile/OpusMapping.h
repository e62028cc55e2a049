// The channel mapping family an Ogg Opus file states in its identification header (OpusHead, the
// first packet of its first page): 0 for mono and stereo, 1 for Vorbis' order of 1 to 8
// channels, 255 and others for channels of no stated place. Reads the file's first bytes at
// their offset, without moving the descriptor's; what the family means is the caller's.
#pragma once

#include <optional>

// None where the file does not begin with an Opus header.
std::optional<int> OpusMappingFamily(int descriptor);
