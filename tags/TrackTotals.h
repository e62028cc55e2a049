// The count of a song's tracks and discs, in the two ways tags hold it: in a field of its own
// beside the number (Vorbis comments' TRACKTOTAL and DISCTOTAL, or TOTALTRACKS and TOTALDISCS
// as some taggers write them), or with the number, "4/10" (ID3's TRCK and TPOS, MP4's trkn and
// disk). Only whole numbers are moved; a number or total of another form stays as it is, and so
// does a total without its number. Which tags take which way is the caller's.
#pragma once

#include <taglib/tpropertymap.h>

// Each total with its number, its own fields gone.
TagLib::PropertyMap WithTotalsInTheNumbers(TagLib::PropertyMap texts);
// Each total of a number "4/10" in a field of its own, TRACKTOTAL or DISCTOTAL, where the texts
// have none yet.
TagLib::PropertyMap WithTotalsApart(TagLib::PropertyMap texts);
