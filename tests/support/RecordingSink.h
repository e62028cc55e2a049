// A progress receiver that remembers every call, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "converter/ProgressSink.h"

class RecordingSink : public ProgressSink {
public:
    std::vector<int64_t> reports;
    std::vector<std::string> warnings;
    int finished = 0;
    std::function<void()> onReport;  // runs inside each report, while the conversion is under way

    void Report(int64_t percent) override {
        EXPECT_EQ(finished, 0) << "report after Finished";
        reports.push_back(percent);
        if (onReport) onReport();
    }
    void Warning(const std::string& message) override {
        EXPECT_EQ(finished, 0) << "warning after Finished";
        warnings.push_back(message);
    }
    void Finished() override { ++finished; }
};
