// The temporaries of the replacements under way, listed where a signal handler can reach them:
// a program that has to end at once, with a call still blocking somewhere, removes them with
// RemoveLiveTemporaries rather than leave them behind. Up to kLiveTemporarySlots at once, each
// path shorter than kLiveTemporaryPathBytes; a temporary beyond these is made but not listed.
#pragma once

#include <cstddef>
#include <string>

inline constexpr int kLiveTemporarySlots = 64;
inline constexpr std::size_t kLiveTemporaryPathBytes = 4096;

// Lists path; returns its slot, or -1 when it could not be listed.
int ListLiveTemporary(const std::string& path);

// Takes the temporary of slot (from ListLiveTemporary; -1 is ignored) off the list.
void UnlistLiveTemporary(int slot);

// Removes every listed temporary from the disk. Async-signal-safe; meant for a program that ends
// right after it: a temporary being listed or taken off at that moment may be left alone.
void RemoveLiveTemporaries();
