// The metadata of a song on its way from a source into a copy played at another speed: the
// texts in TagLib's common names (title, artist, album, track, date, genre, composer, comment,
// ISRC, lyrics and the rest), every picture with its type, MIME type and description, the ID3v2
// frames timed in the song's own time, and a WAV file's cue points, loops and labels. Written
// into the copy, timed things go onto its timeline and the BPM tag carries its tempo (ID3 and MP4
// as an integer, Vorbis comments with up to three decimals); track and disc totals go with their
// numbers into ID3 and MP4 ("4/10"), and the texts MP4 has no atom for into its freeform items;
// what the copy's container cannot hold is left out. A length tag and iTunes' gapless playback data
// are dropped, the copy has its own. Which files, and whether to tag them at all, is the caller's;
// the files are given open, and only read or written through copies of their descriptors.
#pragma once

#include <memory>
#include <optional>

#include "tags/TagContainer.h"

class SongTags {
public:
    SongTags();  // none
    // The tags of the file open (for reading at least) at `descriptor`, held in `container`.
    static SongTags Read(int descriptor, TagContainer container);

    // Nothing to carry: no text, picture, timed frame or marker.
    bool empty() const;
    // Some of the source's tags could not be read (a broken frame, a size beyond the file): what
    // could be read is carried, the rest is lost.
    bool broken() const;
    // The source's BPM tag, where it holds a positive number.
    std::optional<double> tempo() const;

    // Into the file open for reading and writing at `descriptor`, held in `container`, a copy
    // `speed` times as fast at `targetTempo`. Returns false when the file could not be tagged;
    // where the system refused a write, its error number goes to `writeFailure`.
    bool WriteInto(int descriptor, TagContainer container, double targetTempo, double speed,
                   int* writeFailure = nullptr) const;

    struct Content;  // in TagLib's terms, kept out of this header

private:
    explicit SongTags(std::shared_ptr<const Content> content);
    std::shared_ptr<const Content> content_;
};
