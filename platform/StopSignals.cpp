#include "platform/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/LiveTemporaries.h"

namespace {

constexpr suseconds_t kGraceMicroseconds = 800'000;
constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};

const char* said = "";
const char* saidForClosedOutput = "";
int notice[2] = {-1, -1};

std::atomic<int> requested{0};
std::atomic<bool> ending{false};

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    if (!requested.compare_exchange_strong(none, signal)) {
        if (signal == SIGPIPE) return;  // the program's own next write to the closed output
        EndStopped(signal);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t told = write(notice[1], &byte, 1);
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

void CatchStopSignals(const char* stoppedLine) {
    said = stoppedLine;
    if (notice[0] < 0 && pipe2(notice, O_CLOEXEC | O_NONBLOCK) != 0) notice[0] = notice[1] = -1;
    for (const int signal : kStops) Catch(signal, OnStopSignal);
    Catch(SIGALRM, OnGraceOver);
}

void StopWhenOutputCloses(const char* closedLine) {
    saidForClosedOutput = closedLine;
    Catch(SIGPIPE, OnStopSignal);
}

const std::atomic<int>& StopSignal() { return requested; }

int StopNotice() { return notice[0]; }

// Async-signal-safe: it runs in the handlers too.
void EndStopped(int signal) {
    // A signal that came now would find the ending under way and wait for it, on this thread.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : kStops) sigaddset(&stops, stop);
    sigaddset(&stops, SIGALRM);
    sigaddset(&stops, SIGPIPE);  // the line below may go to the output that closed
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    if (ending.exchange(true))
        for (;;) pause();  // another thread is ending the program
    RemoveLiveTemporaries();
    const char* const line = signal == SIGPIPE ? saidForClosedOutput : said;
    if (const std::size_t length = std::strlen(line); length > 0) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
    }
    _exit(128 + signal);
}
