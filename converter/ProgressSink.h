// Receives a conversion's progress. The converter calls Report with a rough percentage: the exact
// path about once per 16 KiB of source read (values may pass 100 near the end), the general path
// at each new percent of the source consumed; and Finished once the output is complete and in
// place; never Finished after an error. Warning, before Finished, says what a complete output
// lacks (the source's tags could not all be read, say), as a German message. PathChosen says,
// before the first report, which path converts; Working comes between reports, about once per
// block of work. A sink stops the work by throwing from Report or Working: the work ends as on an
// error, leaving nothing behind. Report and Finished are every sink's own; the others may be left
// out.
#pragma once

#include <cstdint>
#include <string>

// The exact path is the plain WAV speed change, about a second a song; the others may take
// minutes.
enum class ConversionPath { kExact, kGeneral, kPitchKept };

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Report(int64_t percent) = 0;
    // A sink that shows no warnings needs not say so.
    virtual void Warning(const std::string& /*message*/) {}
    virtual void Finished() = 0;
    virtual void PathChosen(ConversionPath /*path*/) {}
    // Often enough that a stop thrown from here ends long work within a fraction of a second.
    virtual void Working() {}
};
