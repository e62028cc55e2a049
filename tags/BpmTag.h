// A song's own BPM tag, read and replaced in the file itself with nothing else of its tags
// touched: ID3v2 `TBPM` (at the head of an MP3, in the ID3 chunk of WAV and AIFF, its version
// kept) and MP4 `tmpo` as a whole number, the `BPM` field of Vorbis comments (FLAC, Ogg Vorbis,
// Opus) with up to three decimals; a converted copy's tag is written as this says too. An existing field is replaced,
// never a second one added. Which files, whether to write and how a file is replaced are the
// caller's: the file is given open (for reading and writing, to write), through a copy of its
// descriptor.
#pragma once

#include <optional>
#include <string>

#include "tags/TagContainer.h"

// The tag's text as the file holds it; none where it has none (or TagLib cannot read the file).
std::optional<std::string> ReadBpmTag(int descriptor, TagContainer container);
// The text that `bpm` is written as in `container`.
std::string BpmTagText(TagContainer container, double bpm);
// False where TagLib could not tag the file.
bool WriteBpmTag(int descriptor, TagContainer container, double bpm);
