// A song's overview for drawing it: its frames in `columns` equal stretches, and of each the
// lowest and highest sample of its first two channels (its one, where it has one), at full scale
// 1. Read through the sound files' own reading (libsndfile, FFmpeg's module for what it refuses),
// in a few stretches side by side where the file can seek, so that a five-minute MP3 takes a
// fraction of a second; a few tens of kilobytes whatever the song's length. Raises the readers'
// errors for a file that cannot be read; when to read it and what to draw is the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PeakSummary {
    int64_t frames = 0;  // as the file declares them; the columns divide these
    int rate = 0;
    int channels = 0;  // summarised: 1 or 2
    int columns = 0;
    // [column * channels + channel]; a column not reached (a file shorter than it says) holds
    // low > high.
    std::vector<float> low, high;
};

// Stops, returning what it has, once `stopped` says so (asked between pieces of the file).
PeakSummary ReadPeakSummary(const std::string& path, int columns,
                            const std::function<bool()>& stopped = {});
