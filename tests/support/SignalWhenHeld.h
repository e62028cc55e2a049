// A signal that comes while the work is under way and cannot finish: given to RunProgram, it
// signals the program once its reads are held (HeldReads) and `ready` says the work's state
// is there (a temporary made, say), then releases the reads once the program has taken the
// signal, so that the stop is heard while the work goes on, or never, for work that hears no
// stop and must be ended by the grace the signal gives. A program that never gets there is
// killed after a generous guard.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>

#include "tests/support/HeldReads.h"
#include "tests/support/ProgramRun.h"

class SignalWhenHeld {
public:
    enum class Release { kOnceTaken, kNever };

    SignalWhenHeld(const HeldReads& held, int signal, std::function<bool()> ready,
                   Release release = Release::kOnceTaken)
        : held_(held), signal_(signal), ready_(std::move(ready)), release_(release) {}

    void operator()(pid_t pid) {
        const auto now = std::chrono::steady_clock::now();
        if (!signalled_) {
            if (now - start_ > kGuard) {
                kill(pid, SIGKILL);
            } else if (held_.Held() && ready_()) {
                kill(pid, signal_);
                sent = now;
                signalled_ = true;
            }
        } else if (release_ == Release::kOnceTaken && !released_ &&
                   !SignalPending(pid, signal_)) {
            held_.Release();
            released_ = true;
        }
    }
    bool signalled() const { return signalled_; }

    std::chrono::steady_clock::time_point sent{};

private:
    static constexpr std::chrono::seconds kGuard{120};
    const HeldReads& held_;
    int signal_;
    std::function<bool()> ready_;
    Release release_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool signalled_ = false, released_ = false;
};
