// The file format of a conversion's target. The container is what the target's name asks for by
// its extension (any case); anything else, or none, is WAV. The sample encoding follows the
// source: WAV and AIFF keep its type, FLAC keeps 8 to 24 bits and takes 24 for more, lossy
// sources become 16-bit PCM in lossless containers. Rates, channel counts and sizes that the
// container cannot hold are refused here, before any file is made.
#pragma once

#include <cstdint>
#include <string>

#include "soundfile/SampleType.h"

enum class Container { kWave, kAiff, kFlac, kVorbis, kOpus, kMp3, kMp4 };

// Raises TargetError for the extensions of what is only read (MOV, Matroska, WebM, raw AAC).
Container ContainerOf(const std::string& targetPath);

struct TargetFormat {
    int sndfileFormat;   // SF_FORMAT_* container | encoding
    SampleType samples;  // as written through libsndfile; lossy encoders take floats
};

// For `frames` frames of `channels` channels at `sampleRate` Hz; raises Refused.
TargetFormat ChooseTargetFormat(Container container, const SourceSamples& source, int channels,
                                int sampleRate, int64_t frames);

// The fewest bytes such a file takes: its audio's size for WAV and AIFF, for the compressed
// encodings a floor of 8 kbit/s, below what each of their encoders writes even of silence.
int64_t LeastBytesOf(const TargetFormat& format, int channels, int sampleRate, int64_t frames);
