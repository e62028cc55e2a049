// Times that Vorbis comments hold as text: chapter starts ("CHAPTER001=00:04:12.500", their
// names in "CHAPTER001NAME") and embedded cue sheets ("CUESHEET"). In a copy played `speed`
// times as fast the chapter starts are moved; a start that is not such a time, and a cue sheet,
// are left out rather than carried unchanged. The other texts pass as they are.
#pragma once

#include <taglib/tpropertymap.h>

TagLib::PropertyMap WithMovedChapters(TagLib::PropertyMap texts, double speed);
