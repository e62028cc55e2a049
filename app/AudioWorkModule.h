// The entry of the module that holds the converter, the tempo detector and the player with their
// libraries (libsndfile and its codecs, qm-dsp and its BLAS, Rubber Band, libpulse): the program
// opens it on demand and asks it for its AudioWork, which lives as long as the module.
#pragma once

#include "app/AudioWork.h"

// The file name of the module, and the one symbol it exports.
inline constexpr const char* kAudioWorkModuleName = "tempolot-audio.so";
inline constexpr const char* kAudioWorkEntry = "TempolotAudioWork";
using AudioWorkEntry = const AudioWork& (*)();
