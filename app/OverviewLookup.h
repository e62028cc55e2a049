// Makes a song's overview for a window without holding up its thread: its peak summary first,
// then its beats, each handed to the window's thread as it comes (`summaryFound`, `beatsFound`).
// Only the latest question is answered: a new one stops the one under way (between pieces of the
// file, at the beat pass's next report). The beat pass runs at the lowest priority, so that what
// the user asks for meanwhile is not slowed by it. Going, the lookup stops the one under way and
// waits for it, so that the work it uses is not gone under it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AudioWork.h"
#include "app/LatestQuestion.h"
#include "platform/qt/CallQueue.h"

class OverviewLookup {
public:
    using SummaryFound =
        std::function<void(const std::string& path, std::shared_ptr<const PeakSummary> summary)>;
    using BeatsFound = std::function<void(const std::string& path, std::vector<double> beats)>;
    // Made on the window's thread, where the answers come; `work` must outlive the lookup.
    OverviewLookup(const AudioWork& work, int columns, SummaryFound summaryFound,
                   BeatsFound beatsFound);
    ~OverviewLookup();
    OverviewLookup(const OverviewLookup&) = delete;
    OverviewLookup& operator=(const OverviewLookup&) = delete;

    void Ask(const std::string& path);
    // Stops what is under way; nothing more is answered until the next question.
    void Drop();

private:
    void LookUp();

    const AudioWork& work_;
    const int columns_;
    SummaryFound summaryFound_;
    BeatsFound beatsFound_;
    CallQueue toWindow_;
    LatestQuestion questions_;
    std::thread thread_;  // last: it starts once the rest is there
};
