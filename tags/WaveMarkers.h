// The WAV chunks tied to sample positions, moved onto the timeline of a copy played `speed`
// times as fast: cue points ("cue "), sample loops ("smpl") and the lengths of labelled regions
// (the "ltxt" entries of a LIST "adtl"; labels and notes go as they are). Each returns the
// chunk's new data, or nothing for a chunk that does not hold together, which is then left
// out. Reading and writing the chunks is the caller's.
#pragma once

#include <taglib/tbytevector.h>

#include <optional>

std::optional<TagLib::ByteVector> MovedCuePoints(const TagLib::ByteVector& cue, double speed);
std::optional<TagLib::ByteVector> MovedSampleLoops(const TagLib::ByteVector& smpl, double speed);
std::optional<TagLib::ByteVector> MovedLabels(const TagLib::ByteVector& adtl, double speed);
