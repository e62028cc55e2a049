// The count of a song's tracks and discs, from a field of its own beside the number (Vorbis
// comments' TRACKTOTAL and DISCTOTAL, or TOTALTRACKS and TOTALDISCS as some taggers write them)
// to the number, "4/10", where ID3 (TRCK, TPOS) and MP4 (trkn, disk) hold it. Only whole numbers
// are moved; a number or total of another form stays as it is, and so does a total without its
// number. Which tags take the totals so is the caller's.
#pragma once

#include <taglib/tpropertymap.h>

// Each total with its number, its own fields gone.
TagLib::PropertyMap WithTotalsInTheNumbers(TagLib::PropertyMap texts);
