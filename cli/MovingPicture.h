// Whether an MP4 or QuickTime file (ISO base media) holds a moving picture: a video track that is
// enabled and holds other than one picture. A cover kept as a track holds one, the pictures of
// an audiobook's chapters are a disabled track, a fragmented video's track holds none in the
// header (its frames are in the fragments). Told from the boxes' headers alone, a few small
// reads wherever in the file the header lies; a file whose boxes do not add up holds none that
// can be told.
#pragma once

bool HasMovingPicture(int descriptor);
