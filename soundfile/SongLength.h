// A song's length and rate as its readers see them: the file opened for reading as every reader
// opens it, and its header (or, for Matroska, its frames counted) read. Raises the readers'
// errors for a file that cannot be read; what to do with the length is the caller's.
#pragma once

#include <cstdint>
#include <string>

struct SongLength {
    int64_t frames = 0;
    int rate = 0;
};

SongLength ReadSongLength(const std::string& path);
