// The tags step of a conversion: the source's tags (SongTags) read once the audio is complete and
// written into the output before it replaces the target, on its timeline and with its tempo. A
// WAV output of a source without tags stays bare, so that it is the plain copy it always was;
// every other container that holds tags gets at least the BPM tag; for one that holds none (W64,
// RF64, CAF) the source's tags are not even read. Where the source's tags
// could not all be read, lost() says so after the step; the audio goes on regardless.
#pragma once

#include <string>

#include "platform/RecordFile.h"
#include "tags/TagContainer.h"

// Where a file libsndfile reads as `sndfileFormat` (SF_FORMAT_*) holds its tags.
TagContainer TagContainerOf(int sndfileFormat);

class TagCarrying {
public:
    // `source` stays open while the step may run; `speed` is the copy's, target / source tempo.
    TagCarrying(const RecordFile& source, int sourceFormat, double targetTempo, double speed);

    // The FinishingStep; raises Refused when the output cannot be tagged.
    void operator()(RecordFile& output, int sndfileFormat);
    bool lost() const { return lost_; }

private:
    const RecordFile& source_;
    TagContainer sourceContainer_;
    double targetTempo_;
    double speed_;
    bool lost_ = false;
};

// The tempo in the BPM tag of the file at `sourcePath` (UTF-8); raises Refused where it
// has none, and the platform's errors where it cannot be read.
double TempoTagOf(const std::string& sourcePath);
