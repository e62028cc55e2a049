/*
 * Reduces a sound file to its lowest and highest sample per column and channel. A long song is cut
 * into contiguous stretches, each read by a thread with its own file, decoder and column arrays,
 * which are merged once all threads are joined. A short song, a single usable core or a stretch
 * that cannot seek leads to one pass on the calling thread.
 */
#include "soundfile/PeakSummary.h"

#include <sched.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "platform/RecordFile.h"
#include "platform/Refused.h"
#include "soundfile/SoundFile.h"
#include "soundfile/SoundFileMessages.h"

namespace {

constexpr int64_t kPieceFrames = 8192;
// Below this a song is read in one stretch: its decoder's start costs more than it saves.
constexpr int64_t kShortestSplit = 44100 * 30;
constexpr unsigned kMostStretches = 4;

// The cores this process may run on (a machine's may be more).
unsigned UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
}

SoundFile OpenSong(const RecordFile& file) {
    std::string why;
    SoundFile song = SoundFile::OpenForReading(file.descriptor(), why);
    if (!song.IsOpen()) throw Refused(soundfile_messages::kNotAudio, why);
    return song;
}

// Frames [from, to) of `song` (open at `from`) into the summary's columns. Each stretch writes
// its own columns only: a column it shares with the next is merged after both are read.
void Summarise(SoundFile& song, int64_t from, int64_t to, PeakSummary& summary,
               std::vector<float>& low, std::vector<float>& high,
               const std::function<bool()>& stopped) {
    const int channels = song.info().channels;
    const int64_t frames = std::max<int64_t>(1, summary.frames);
    // The first frame of the column after `column`.
    const auto columnEnd = [&](int64_t column) {
        // Frame f belongs to column f * columns / frames, rounded down, so a column ends at the
        // quotient rounded up: 10 frames in 4 columns end at 3, 5 and 8. The last has no end, so
        // `column` stays inside the arrays.
        return column + 1 >= summary.columns
                   ? std::numeric_limits<int64_t>::max()
                   : ((column + 1) * frames + summary.columns - 1) / summary.columns;
    };
    int64_t column = std::min<int64_t>(summary.columns - 1, from * summary.columns / frames);
    int64_t end = columnEnd(column);
    std::vector<float> samples(static_cast<std::size_t>(kPieceFrames * channels));
    for (int64_t at = from; at < to;) {
        if (stopped && stopped()) return;
        const int64_t got = song.Read(samples.data(), std::min(kPieceFrames, to - at));
        if (got <= 0) return;
        // With more columns than frames, one step may pass several columns: 2 frames in 4 columns
        // fall into columns 0 and 2.
        for (int64_t i = 0; i < got;) {
            while (at + i >= end) end = columnEnd(++column);
            const int64_t run = std::min(got - i, end - (at + i));
            for (int c = 0; c < summary.channels; ++c) {
                const auto k = static_cast<std::size_t>(column * summary.channels + c);
                float lowest = low[k], highest = high[k];
                const float* s = samples.data() + i * channels + c;
                for (int64_t n = 0; n < run; ++n, s += channels) {
                    // The kept value stands first in min and max, so a sample that is no number
                    // compares false and is passed over.
                    lowest = std::min(lowest, *s);
                    highest = std::max(highest, *s);
                }
                low[k] = lowest;
                high[k] = highest;
            }
            i += run;
        }
        at += got;
    }
}

}  // namespace

PeakSummary ReadPeakSummary(const std::string& path, int columns,
                            const std::function<bool()>& stopped) {
    const RecordFile file = RecordFile::OpenForReading(path);
    // Opened even when threads do the reading: its info sizes the columns, and it still stands at
    // frame 0 if the whole must be read in one stretch.
    SoundFile song = OpenSong(file);
    PeakSummary summary;
    summary.frames = std::max<int64_t>(0, song.info().frames);
    summary.rate = song.info().samplerate;
    summary.channels = std::min(2, song.info().channels);
    summary.columns = std::max(1, columns);
    const auto size = static_cast<std::size_t>(summary.columns * summary.channels);
    summary.low.assign(size, std::numeric_limits<float>::max());
    summary.high.assign(size, std::numeric_limits<float>::lowest());
    if (summary.frames == 0) return summary;

    const unsigned stretches =
        summary.frames < kShortestSplit ? 1 : std::min(UsableCores(), kMostStretches);
    if (stretches == 1) {
        Summarise(song, 0, summary.frames, summary, summary.low, summary.high, stopped);
        return summary;
    }
    // Each stretch its own reader, from its own seek; one that cannot seek leaves its part to
    // none, and the whole is read in one stretch instead.
    struct Stretch {
        int64_t from, to;
        std::vector<float> low, high;
        bool sought = true;
    };
    std::vector<Stretch> parts;
    // One stretch's `to` is the next one's `from`: 2000001 frames in four start at 0, 500000,
    // 1000000 and 1500000.
    for (unsigned k = 0; k < stretches; ++k)
        parts.push_back({summary.frames * k / stretches, summary.frames * (k + 1) / stretches,
                         summary.low, summary.high});
    std::vector<std::exception_ptr> failures(parts.size());
    std::vector<std::thread> readers;
    for (std::size_t k = 0; k < parts.size(); ++k)
        readers.emplace_back([&, k] {
            // An exception leaving a thread's function would end the program, so each is kept in
            // its thread's own slot and raised after the joins.
            try {
                const RecordFile own = RecordFile::OpenForReading(path);
                SoundFile reader = OpenSong(own);
                Stretch& part = parts[k];
                if (part.from > 0 && !reader.Seek(part.from)) {
                    part.sought = false;
                    return;
                }
                // Several threads may call `stopped` at once here, so it must allow that.
                Summarise(reader, part.from, part.to, summary, part.low, part.high, stopped);
            } catch (...) {
                failures[k] = std::current_exception();
            }
        });
    for (std::thread& reader : readers) reader.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    if (std::any_of(parts.begin(), parts.end(), [](const Stretch& p) { return !p.sought; })) {
        Summarise(song, 0, summary.frames, summary, summary.low, summary.high, stopped);
        return summary;
    }
    // Stretches can meet inside a column: with 2000001 frames in four stretches and 1000 columns,
    // column 249 takes frames 498001 to 500000, the last from the second stretch. Columns a
    // stretch never reached hold the starting extremes and change nothing.
    for (const Stretch& part : parts)
        for (std::size_t k = 0; k < size; ++k) {
            summary.low[k] = std::min(summary.low[k], part.low[k]);
            summary.high[k] = std::max(summary.high[k], part.high[k]);
        }
    return summary;
}
