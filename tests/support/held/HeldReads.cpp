// Reads that wait for the test: preloaded into a program under test, it holds every read or
// pread of a file whose path holds TEMPOLOT_HELD_READS_OF that reaches offset
// TEMPOLOT_HELD_READS_FROM for the TEMPOLOT_HELD_READS_PASS-th time (1 unless set) or later,
// until the file TEMPOLOT_HELD_READS_GATE exists. The first held read makes GATE.held, so that a test can wait
// for work to be under way and unable to finish. Without the variables, reads are as ever.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Holding {
    std::string of, gate;
    off_t from = 0;
    int pass = 1;
};

const Holding* Configured() {
    static const Holding* holding = [] () -> const Holding* {
        const char* of = std::getenv("TEMPOLOT_HELD_READS_OF");
        const char* gate = std::getenv("TEMPOLOT_HELD_READS_GATE");
        if (of == nullptr || gate == nullptr) return nullptr;
        auto* h = new Holding{of, gate};
        if (const char* from = std::getenv("TEMPOLOT_HELD_READS_FROM")) h->from = std::atoll(from);
        if (const char* pass = std::getenv("TEMPOLOT_HELD_READS_PASS")) h->pass = std::atoi(pass);
        return h;
    }();
    return holding;
}

std::string PathOf(int descriptor) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// Whether this read is one to hold: it covers the offset on a pass that is held.
bool ToHold(const Holding& h, int descriptor, size_t count, off_t offset) {
    if (offset > h.from || offset + static_cast<off_t>(count) <= h.from) return false;
    const std::string path = PathOf(descriptor);
    if (path.find(h.of) == std::string::npos) return false;
    static std::mutex mutex;
    static std::map<std::string, int> arrivals;
    const std::lock_guard<std::mutex> lock(mutex);
    return ++arrivals[path] >= h.pass;
}

void WaitAtTheGate(const Holding& h) {
    if (Exists(h.gate)) return;
    const int marker = open((h.gate + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) close(marker);
    const timespec pause{0, 2'000'000};
    while (!Exists(h.gate)) nanosleep(&pause, nullptr);
}

void HoldIfDue(int descriptor, size_t count, off_t offset) {
    const Holding* h = Configured();
    if (h == nullptr || !ToHold(*h, descriptor, count, offset)) return;
    const int saved = errno;
    WaitAtTheGate(*h);
    errno = saved;
}

using Pread = ssize_t (*)(int, void*, size_t, off_t);
using Read = ssize_t (*)(int, void*, size_t);

}  // namespace

extern "C" {

ssize_t pread(int descriptor, void* buffer, size_t count, off_t offset) {
    static const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
    HoldIfDue(descriptor, count, offset);
    return real(descriptor, buffer, count, offset);
}

ssize_t read(int descriptor, void* buffer, size_t count) {
    static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (Configured() != nullptr) {
        const int saved = errno;
        const off_t at = lseek(descriptor, 0, SEEK_CUR);  // -1 on pipes and terminals
        errno = saved;
        if (at >= 0) HoldIfDue(descriptor, count, at);
    }
    return real(descriptor, buffer, count);
}

ssize_t pread64(int descriptor, void* buffer, size_t count, off_t offset) {
    return pread(descriptor, buffer, count, offset);
}

}  // extern "C"
