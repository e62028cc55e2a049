// Which files found in a folder that --tag-bpm walks are no songs, passed over without a word:
// AppleDouble companions (the "._NAME" that macOS writes beside each file on a foreign file
// system, told by their first bytes), videos (by the ending of their name, or an MP4 or
// QuickTime file with a moving picture, MovingPicture.h), and files whose name says no audio
// that do not read as audio either. A file named as audio that cannot be read is no such file:
// its error is said. A file named on the command line is tried whatever it is: that is the
// caller's.
#pragma once

#include <string>

bool PassedOverInFolders(const std::string& path);
