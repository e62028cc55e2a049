// Whether an ID3v2 tag's frames hold together: a broken frame header or a size that runs past
// the tag is what TagLib skips without a word, taking the frames after it with it. Reading the
// frames is TagLib's.
#pragma once

#include <taglib/tbytevector.h>

// `tag` is the whole tag as stored, from its "ID3" header on; it may be cut short, which is a
// fault too (a declared size beyond the file).
bool Id3FramesHold(const TagLib::ByteVector& tag);
