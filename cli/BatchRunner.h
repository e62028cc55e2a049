// Converts a set of files with ConvertWaveTempo, several at once, each failure reported for its
// file without stopping the others. A stop request (a signal) ends every conversion under way at
// its next progress report: the converter unwinds, removing its temporary and keeping the old
// target; files already finished stay.
#pragma once

#include <atomic>

#include "cli/ConversionSet.h"
#include "cli/ProgressDisplay.h"

struct BatchResult {
    int converted = 0;
    int failed = 0;
};

// `stop` is read, never written; `jobs` conversions run at once.
BatchResult RunConversions(const std::vector<Conversion>& conversions, int jobs, bool force,
                           ProgressDisplay& display, const std::atomic<int>& stop);
