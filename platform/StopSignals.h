// SIGINT, SIGTERM and SIGHUP as users of a Unix program expect them. The first asks every task to
// stop (StopSignal() turns non-zero, StopNotice() becomes readable) and gives them a grace of
// under a second; a call that blocks past it (a stalled network share, a pipe with no writer)
// does not hold the program: it removes the temporaries still listed, says its line on standard
// error and ends with 128 + the signal. A second signal ends it so at once. A command line
// program may have SIGPIPE heard so as well: an output whose reader has gone then ends the work
// as a stop does, rather than killing it halfway through a file.
#pragma once

#include <atomic>

// Call first thing: from then on, a stop is always heard. `stoppedLine` ("NAME: abgebrochen\n",
// or empty to say nothing) must live as long as the program does.
void CatchStopSignals(const char* stoppedLine);

// SIGPIPE a stop too, said with `closedLine` (living as long as the program): the first write to
// an output that nobody reads any more asks for it; the writes after it, which fail with EPIPE
// and raise the signal again, are no second signal that would end the program at once.
void StopWhenOutputCloses(const char* closedLine);

// The signal that asked for the stop, 0 while none has.
const std::atomic<int>& StopSignal();

// A descriptor that turns readable at the first stop: how an event loop hears it.
int StopNotice();

// The end after a stop that the tasks heard in time: the same removal, words and exit status.
[[noreturn]] void EndStopped(int signal);
