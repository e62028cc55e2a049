/*
 * Keeps paths in a lock-free linked list whose entries change state by compare-and-swap, so a
 * signal handler can walk it without waiting. Listing claims a free entry or pushes a new one at
 * the head, and unlisting frees it for reuse. Removal claims a listed entry before unlinking its
 * file, then calls the joined lists.
 */
#include "platform/LiveTemporaries.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

// An entry is free, being filled, listed, or held by the remover (which never gives it back).
// Entries are never freed, so that the handler may walk them at any moment.
class LiveTemporary {
public:
    enum State : int { kFree, kFilling, kListed, kRemoving };

    std::atomic<int> state{kFilling};
    std::unique_ptr<char[]> path;
    std::size_t capacity = 0;
    LiveTemporary* next = nullptr;
};

namespace {

std::atomic<LiveTemporary*> entries{nullptr};
std::atomic<void (*)()> joined[4];

void Fill(LiveTemporary& entry, const std::string& path) {
    // The terminator counts: a 20-character path needs 21 bytes, so a capacity of 20 is replaced.
    if (entry.capacity <= path.size()) {
        entry.path.reset(new char[path.size() + 1]);
        entry.capacity = path.size() + 1;
    }
    std::memcpy(entry.path.get(), path.c_str(), path.size() + 1);
    // Stored last, so that the remover never sees kListed on a half-copied path.
    entry.state.store(LiveTemporary::kListed);
}

}  // namespace

LiveTemporary* ListLiveTemporary(const std::string& path) {
    for (LiveTemporary* entry = entries.load(); entry; entry = entry->next) {
        int expected = LiveTemporary::kFree;
        if (!entry->state.compare_exchange_strong(expected, LiveTemporary::kFilling)) continue;
        Fill(*entry, path);
        return entry;
    }
    auto* entry = new LiveTemporary;
    Fill(*entry, path);
    entry->next = entries.load();
    // A failed exchange reloads entry->next with the current head.
    while (!entries.compare_exchange_weak(entry->next, entry)) {
    }
    return entry;
}

void UnlistLiveTemporary(LiveTemporary* entry) {
    if (!entry) return;
    // Where the remover holds the entry, the exchange fails and the path it is reading is not
    // reused.
    int expected = LiveTemporary::kListed;
    entry->state.compare_exchange_strong(expected, LiveTemporary::kFree);
}

void RemoveLiveTemporaries() {
    for (LiveTemporary* entry = entries.load(); entry; entry = entry->next) {
        int expected = LiveTemporary::kListed;
        if (entry->state.compare_exchange_strong(expected, LiveTemporary::kRemoving))
            ::unlink(entry->path.get());
    }
    // Skipping this function itself prevents endless recursion.
    for (const auto& list : joined)
        if (void (*removeAll)() = list.load(); removeAll && removeAll != &RemoveLiveTemporaries)
            removeAll();
}

void JoinLiveTemporaries(void (*removeAll)()) {
    for (auto& list : joined) {
        void (*expected)() = nullptr;
        if (list.compare_exchange_strong(expected, removeAll) || expected == removeAll) return;
    }
}
