// The texts that MP4 has no atom of its own for, kept as iTunes and taggers keep them: one
// freeform item "----:com.apple.iTunes:NAME" each (ReplayGain, a tagger's own fields, what ID3
// holds in TXXX frames and Vorbis comments in fields of any name). The ones TagLib knows by name
// (LABEL, ISRC, MusicBrainz's) are TagLib's properties already; these are the rest. A name with
// a colon cannot be one, nor can an item that holds no text; both are left out. Which texts
// reach a tag at all is the caller's.
#pragma once

#include <taglib/mp4tag.h>
#include <taglib/tpropertymap.h>

// `texts`, the tag's properties as TagLib reads them, with the tag's freeform texts that they
// leave out, under their names in capitals; a name the texts hold already keeps its value.
TagLib::PropertyMap WithFreeformTexts(TagLib::PropertyMap texts, const TagLib::MP4::Tag& tag);
// Each of `texts` (those that TagLib's properties have no item for) into the tag as a freeform
// item of its name.
void SetFreeformTexts(TagLib::MP4::Tag& tag, const TagLib::PropertyMap& texts);
