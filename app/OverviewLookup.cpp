#include "app/OverviewLookup.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/QueuedProgress.h"

namespace {

// The beat pass's reports, stopping it once its question is outdated.
class StopWhenOutdated : public ProgressSink {
public:
    explicit StopWhenOutdated(std::function<bool()> outdated) : outdated_(std::move(outdated)) {}
    void Report(int64_t) override { Check(); }
    void Working() override { Check(); }
    void Finished() override {}

private:
    void Check() const {
        if (outdated_()) throw WorkStopped();
    }
    std::function<bool()> outdated_;
};

// The calling thread alone at the lowest priority (on Linux a thread's nice value is its own).
void Yielding() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19); }

}  // namespace

OverviewLookup::OverviewLookup(const AudioWork& work, int columns, SummaryFound summaryFound,
                               BeatsFound beatsFound)
    : work_(work),
      columns_(columns),
      summaryFound_(std::move(summaryFound)),
      beatsFound_(std::move(beatsFound)),
      thread_([this] { LookUp(); }) {}

OverviewLookup::~OverviewLookup() {
    {
        const std::lock_guard lock(mutex_);
        going_ = true;
        ++latest_;
    }
    asked_.notify_all();
    thread_.join();
}

void OverviewLookup::Ask(const std::string& path) {
    {
        const std::lock_guard lock(mutex_);
        question_ = path;
        ++latest_;
    }
    asked_.notify_all();
}

void OverviewLookup::Drop() {
    const std::lock_guard lock(mutex_);
    question_.reset();
    ++latest_;
}

void OverviewLookup::LookUp() {
    for (;;) {
        std::string path;
        unsigned question = 0;
        {
            std::unique_lock lock(mutex_);
            asked_.wait(lock, [&] { return going_ || question_; });
            if (going_) return;
            path = std::move(*question_);
            question_.reset();
            question = latest_.load();
        }
        const auto outdated = [this, question] { return Outdated(question); };
        std::optional<PeakSummary> summary = work_.SummaryOf(path, columns_, outdated);
        if (!summary || outdated()) continue;
        toWindow_.Post([this, path, question,
                        found = std::make_shared<const PeakSummary>(std::move(*summary))] {
            if (!Outdated(question)) summaryFound_(path, found);
        });
        // On a thread of its own, so that the next summary is made at the usual priority.
        std::optional<std::vector<double>> beats;
        std::thread([&] {
            Yielding();
            StopWhenOutdated sink(outdated);
            try {
                beats = work_.BeatsOf(path, sink);
            } catch (const WorkStopped&) {
            } catch (const std::exception&) {
                // the module's error is shown when it is needed for what the user asked
            }
        }).join();
        if (!beats) continue;
        toWindow_.Post([this, path, question, beats = std::move(*beats)]() mutable {
            if (!Outdated(question)) beatsFound_(path, std::move(beats));
        });
    }
}
