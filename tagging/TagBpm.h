// A song's tempo written into its own BPM tag, in place, without converting anything: detected
// (DetectTempo, in `range`), left alone where the file already holds a BPM (unless forced) or
// where the detection is unsure (its confidence below kSteadyConfidence, as --detect reads it)
// or refuses, and otherwise written by BpmTag's rules into a copy of the file beside it, which is
// checked to play as the old file did (SameDecoding: an MP4's every stream, a video's too) before
// it replaces it (ReplacementFile: its mode, owner, group and extended attributes kept, a
// symbolic link written through). A file with more than one name (hard links), or whose owner a
// copy could not have (another user's, tagged by a member of its group), is written in place
// instead, and only where the new tag takes the room the old one took (the file's bytes outside
// the tag stay where they are). A
// read-only, immutable or append-only file, one in a read-only folder and one that another
// program holds open for writing are left as they were; so is one that another program changes
// while it is tagged (a read lease hears its opening for writing, and the file's identity, times
// and bytes are looked at once more as it is replaced). A dry run goes every step but the last,
// on a copy nobody sees, so that it gives the real run's verdicts. Which files, and what is
// printed, is the caller's.
#pragma once

#include <optional>
#include <string>

#include "analysis/TempoRange.h"
#include "converter/ProgressSink.h"
#include "platform/Refused.h"

struct TagBpmOptions {
    bool dryRun = false;  // nothing written: what would be
    bool force = false;   // an existing BPM replaced
    TempoRange range;
};

struct TaggedBpm {
    std::optional<std::string> old;  // the tag's text as it was
    std::optional<std::string> now;  // as written (or, on a dry run, as it would be); none: left
};

// A tempo found, but unsure: nothing written.
class UnsureTempo : public Refused {
public:
    using Refused::Refused;
};

// Raises the readers' errors for a file that cannot be read, UnsureTempo for a song whose tempo
// is unsure, TempoNotFound where none is found, Refused for one that cannot be tagged safely,
// naming why; the file is then as it was.
TaggedBpm TagBpm(const std::string& path, const TagBpmOptions& options, ProgressSink& sink);
