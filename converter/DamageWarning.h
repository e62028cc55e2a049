// What a copy lacks where its source is damaged: the times in the source (m:ss,s) from which on
// its decoder could not decode what the file holds, made silence in the copy, as a German
// warning. Several close together are one place. Finding the damage is the decoder's.
#pragma once

#include <optional>
#include <string>

#include "soundfile/SoundFile.h"

// None where nothing read of the source was damaged.
std::optional<std::string> DamageWarning(const SoundFile& source);
