// Libraries that print notes of their own on standard error through C stdio (libmpg123 on a
// broken ID3 frame, say) would put lines into a program's output that it did not write.
// SilenceLibraryNotes points stdio's `stderr` at /dev/null (glibc lets a program set it) and
// returns an unbuffered stream on the real standard error for the program's own lines. Writes
// made straight to the descriptor (a signal handler's, a sanitizer's report) still get through.
// Call it first, before any other thread runs.
#pragma once

#include <cstdio>

// Where the stream cannot be made, nothing is silenced and `stderr` itself is returned.
std::FILE* SilenceLibraryNotes();
