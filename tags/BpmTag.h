// A song's own BPM tag, read and replaced in the file itself with nothing else of its tags
// touched: ID3v2 `TBPM` (at the head of an MP3, in the ID3 chunk of WAV and AIFF, its version
// kept; 2.2, which TagLib cannot write, becomes 2.3), with an MP3's APE `BPM` where it has one,
// and MP4 `tmpo` as a whole number, the `BPM` field of Vorbis comments (FLAC, Ogg Vorbis, Opus)
// with up to three decimals; a converted copy's tag is written as this says too. An existing
// field is replaced, never a second one added; a tempo of 0 counts as none. Which files, whether
// to write and how a file is replaced are the caller's: the file is given open (for reading and
// writing, to write), through a copy of its descriptor.
#pragma once

#include <optional>
#include <string>

#include "tags/TagContainer.h"

// The tag's text as the file holds it; none where it has none (or TagLib cannot read the file).
std::optional<std::string> ReadBpmTag(int descriptor, TagContainer container);
// The text that `bpm` is written as in `container`.
std::string BpmTagText(TagContainer container, double bpm);
// False where TagLib could not tag the file; `writeFailure`, where given, gets the system's error
// number of a write that failed (ENOSPC for a full disk), 0 where none did.
bool WriteBpmTag(int descriptor, TagContainer container, double bpm, int* writeFailure = nullptr);
