// Faults of the system beneath the converter's file layer, injected at its system calls, which
// the fault tests wrap at link time (-Wl,--wrap): reads and writes that fail from a file offset
// on, and the n-th write, flush, close of a temporary or rename that fails, with every later
// call of its kind (as a disk that filled stays full). Every read and write is recorded.
#pragma once

#include <sys/types.h>

#include <utility>
#include <vector>

struct OffsetFault {
    int error = 0;  // none while 0
    off_t from = 0;
};
extern OffsetFault readFault, writeFault;

enum class FaultyCall { kWrite, kFlush, kCloseTemporary, kRename, kCount };

struct CountedFault {
    FaultyCall call = FaultyCall::kWrite;
    int nth = 0;  // none while 0
    int error = 0;
};
extern CountedFault countedFault;

// The calls of each kind since the faults were last cleared.
extern int callsOf[static_cast<int>(FaultyCall::kCount)];

// The free bytes that statvfs reports of every file system where 0 or more; the truth below 0.
extern long long reportedRoom;

// Every read and write, as (offset, bytes asked).
extern std::vector<std::pair<off_t, size_t>> reads, writes;

// No fault, no call counted.
void ClearInjectedFaults();
