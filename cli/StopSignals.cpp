#include "cli/StopSignals.h"

#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "platform/LiveTemporaries.h"

namespace {

constexpr suseconds_t kGraceMicroseconds = 800'000;
constexpr char kStopped[] = "tempolot-convert: abgebrochen\n";

std::atomic<int> requested{0};
std::atomic<bool> ending{false};

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    if (!requested.compare_exchange_strong(none, signal)) EndStopped(signal);
    // setitimer is one system call on Linux, safe here though POSIX does not list it.
    itimerval grace{};
    grace.it_value.tv_usec = kGraceMicroseconds;
    setitimer(ITIMER_REAL, &grace, nullptr);
}

extern "C" void OnGraceOver(int) { EndStopped(requested.load()); }

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;  // a blocked call goes on waiting; the grace ends it
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
    Catch(SIGINT, OnStopSignal);
    Catch(SIGTERM, OnStopSignal);
    Catch(SIGALRM, OnGraceOver);
}

const std::atomic<int>& StopSignal() { return requested; }

// Async-signal-safe: it runs in the handlers too.
void EndStopped(int signal) {
    if (ending.exchange(true))
        for (;;) pause();  // another thread is ending the program
    RemoveLiveTemporaries();
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kStopped, sizeof kStopped - 1);
    _exit(128 + signal);
}
