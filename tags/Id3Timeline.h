// The ID3v2 frames timed in the song's own time: synchronised lyrics (SYLT), event timing codes
// (ETCO), chapters (CHAP, with the text frames they hold) and their tables of contents (CTOC).
// They cannot go unchanged into a copy played at another speed; these copies are moved onto its
// timeline. The other frames go as TagLib's properties and pictures.
#pragma once

#include <taglib/id3v2frame.h>

#include <memory>

// A new frame for the copy played `speed` times as fast; none for a frame that is not timed, and
// none for a chapter or table without its ID, which is no whole one.
std::unique_ptr<TagLib::ID3v2::Frame> MovedTimedFrame(const TagLib::ID3v2::Frame& frame,
                                                      double speed);
