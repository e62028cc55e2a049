/*
 * Exports two functions under unmangled names, for lookup at run time; the work is built on first
 * call.
 */
#include "app/AudioWorkModule.h"

#include "app/DirectAudioWork.h"
#include "platform/LiveTemporaries.h"

extern "C" __attribute__((visibility("default"))) const AudioWork& TempolotAudioWork() {
    static const DirectAudioWork work;
    return work;
}

extern "C" __attribute__((visibility("default"))) void TempolotRemoveLiveTemporaries() {
    RemoveLiveTemporaries();
}
