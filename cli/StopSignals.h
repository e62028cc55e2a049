// SIGINT and SIGTERM as terminal users expect them. The first asks every task to stop at its next
// progress report (StopSignal() turns non-zero) and gives them a grace of under a second; a call
// that blocks past it (a stalled network share, a pipe with no writer) does not hold the program:
// it removes the temporaries still listed, says "abgebrochen" and ends with 128 + the signal.
// A second signal ends it so at once.
#pragma once

#include <atomic>

// Call first thing: from then on, a stop is always heard.
void CatchStopSignals();

// The signal that asked for the stop, 0 while none has.
const std::atomic<int>& StopSignal();

// The end after a stop that the tasks heard in time: the same removal, words and exit status.
[[noreturn]] void EndStopped(int signal);
