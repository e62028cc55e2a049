// The entry of the module that holds the converter, the tempo detector and the player with their
// libraries (libsndfile and its codecs, qm-dsp and its BLAS, Rubber Band, libpulse): the program
// opens it on demand and asks it for its AudioWork, which lives as long as the module. The
// module keeps its own copy of the platform code, with its own list of live temporaries: the
// program joins that list to its own, so that a stop signal removes them too.
#pragma once

#include "app/AudioWork.h"

// The file name of the module, and the symbols it exports: its work, and its list's remover.
inline constexpr const char* kAudioWorkModuleName = "tempolot-audio.so";
inline constexpr const char* kAudioWorkEntry = "TempolotAudioWork";
using AudioWorkEntry = const AudioWork& (*)();
inline constexpr const char* kLiveTemporariesEntry = "TempolotRemoveLiveTemporaries";
using LiveTemporariesEntry = void (*)();
