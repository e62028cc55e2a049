#include "platform/LiveTemporaries.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// A slot is free, being filled, listed, or held by the remover (which never gives it back).
enum SlotState : int { kFree, kFilling, kListed, kRemoving };

std::atomic<int> states[kLiveTemporarySlots];
char paths[kLiveTemporarySlots][kLiveTemporaryPathBytes];

}  // namespace

int ListLiveTemporary(const std::string& path) {
    if (path.size() >= kLiveTemporaryPathBytes) return -1;
    for (int slot = 0; slot < kLiveTemporarySlots; ++slot) {
        int expected = kFree;
        if (!states[slot].compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(paths[slot], path.c_str(), path.size() + 1);
        states[slot].store(kListed);
        return slot;
    }
    return -1;
}

void UnlistLiveTemporary(int slot) {
    if (slot < 0) return;
    int expected = kListed;
    states[slot].compare_exchange_strong(expected, kFree);
}

void RemoveLiveTemporaries() {
    for (int slot = 0; slot < kLiveTemporarySlots; ++slot) {
        int expected = kListed;
        if (states[slot].compare_exchange_strong(expected, kRemoving)) ::unlink(paths[slot]);
    }
}
