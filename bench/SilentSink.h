// A progress receiver for the benchmarks: they time the work, not its reports.
#pragma once

#include <cstdint>

#include "converter/ProgressSink.h"

class SilentSink : public ProgressSink {
public:
    void Report(int64_t) override {}
    void Finished() override {}
};
