#include "app/AudioWorkModule.h"

#include "app/DirectAudioWork.h"

extern "C" __attribute__((visibility("default"))) const AudioWork& TempolotAudioWork() {
    static const DirectAudioWork work;
    return work;
}
