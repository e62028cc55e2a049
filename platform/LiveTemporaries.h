// The temporaries of the replacements under way, listed where a signal handler can reach them:
// a program that has to end at once, with a call still blocking somewhere, removes them with
// RemoveLiveTemporaries rather than leave them behind. There is no limit to how many: the list
// grows by entries made outside any handler, and an entry freed is used again.
#pragma once

#include <string>

class LiveTemporary;

// Lists path; the result goes back to UnlistLiveTemporary.
LiveTemporary* ListLiveTemporary(const std::string& path);

// Takes the temporary off the list (nullptr is ignored).
void UnlistLiveTemporary(LiveTemporary* entry);

// Removes every listed temporary from the disk, and those of the lists joined to this one.
// Async-signal-safe; meant for a program that ends right after it: a temporary being listed or
// taken off at that moment may be left alone.
void RemoveLiveTemporaries();

// Joins another copy of this list to it: a module's own, which lists the temporaries of the work
// it does; `removeAll` is that copy's RemoveLiveTemporaries. Up to four are joined; a module
// stays loaded to the program's end, so a joined list is never taken off.
void JoinLiveTemporaries(void (*removeAll)());
