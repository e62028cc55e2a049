// Receives a conversion's progress. The converter calls Report with a rough percentage: the exact
// path about once per 16 KiB of source read (values may pass 100 near the end), the general path
// at each new percent of the source consumed; and Finished once the output is complete and in
// place; never Finished after an error. Warning, before Finished, says what a complete output
// lacks (the source's tags could not all be read, say), as a German message. Report and Finished
// are every sink's own; Warning may be left out.
#pragma once

#include <cstdint>
#include <string>

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Report(int64_t percent) = 0;
    // A sink that shows no warnings needs not say so.
    virtual void Warning(const std::string& /*message*/) {}
    virtual void Finished() = 0;
};
