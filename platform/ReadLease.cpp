/*
 * Takes a read lease on a descriptor and notes its loss in a table of flags, indexed by
 * descriptor, that the signal handler and the object share. The constructor installs the handler
 * and clears the flag before it asks for the lease, so a break that follows at once is not wiped
 * out.
 */
#include "platform/ReadLease.h"

#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// Descriptors above this get no lease: their breaks could not be told apart.
constexpr int kMostDescriptors = 4096;
std::atomic<bool> broken[kMostDescriptors];
// A signal of its own, so that a break says which descriptor it is about.
const int kBreakSignal = SIGRTMIN + 3;

void HearBreak(int, siginfo_t* info, void*) {
    const int descriptor = info->si_fd;
    if (descriptor < 0 || descriptor >= kMostDescriptors) return;
    // Set before the lease is given up, so the break is on record before the other program can go
    // on.
    broken[descriptor].store(true);
    const int saved = errno;
    ::fcntl(descriptor, F_SETLEASE, F_UNLCK);  // async-signal-safe
    errno = saved;
}

void ListenForBreaks() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = HearBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(kBreakSignal, &action, nullptr);
    });
}

}  // namespace

ReadLease::ReadLease(int descriptor) : descriptor_(descriptor), state_(State::kUnavailable) {
    if (descriptor < 0 || descriptor >= kMostDescriptors) return;
    ListenForBreaks();
    broken[descriptor].store(false);
    // With a signal set here the kernel fills in si_fd, which HearBreak() needs to find the flag.
    if (::fcntl(descriptor, F_SETSIG, kBreakSignal) != 0) return;
    if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0)
        state_ = State::kHeld;
    else if (errno == EAGAIN)
        state_ = State::kOpenForWriting;
}

ReadLease::~ReadLease() { Release(); }

bool ReadLease::Broken() const { return state_ == State::kHeld && broken[descriptor_].load(); }

void ReadLease::Release() {
    if (state_ == State::kHeld && !broken[descriptor_].load())
        ::fcntl(descriptor_, F_SETLEASE, F_UNLCK);
}
