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
    questions_.Close();
    thread_.join();
}

void OverviewLookup::Ask(const std::string& path) { questions_.Ask(path); }

void OverviewLookup::Drop() { questions_.Drop(); }

void OverviewLookup::LookUp() {
    while (const auto next = questions_.Next()) {
        const auto& [path, question] = *next;
        const auto outdated = [this, question = question] { return questions_.Outdated(question); };
        std::optional<PeakSummary> summary = work_.SummaryOf(path, columns_, outdated);
        if (!summary || outdated()) continue;
        toWindow_.Post([this, path = path, outdated,
                        found = std::make_shared<const PeakSummary>(std::move(*summary))] {
            if (!outdated()) summaryFound_(path, found);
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
        toWindow_.Post([this, path = path, outdated, beats = std::move(*beats)]() mutable {
            if (!outdated()) beatsFound_(path, std::move(beats));
        });
    }
}
