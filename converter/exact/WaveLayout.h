// Where a WAV file keeps its format and its samples: the RIFF chunks are walked (pad bytes of odd
// sizes honoured) to the "fmt " and "data" chunks. Only PCM with 2 channels of 16 bits is taken;
// anything else is refused with a message that says what was found.
#pragma once

#include <cstdint>

class BlockReader;

struct WaveLayout {
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    int64_t dataStart;  // file offset of the first sample frame
    // Bytes of sample data the file really holds: a size field larger than the rest of the file
    // (a cut-off file, a streaming placeholder) counts only what is there.
    int64_t dataBytes;
};

// Reads through `reader` over a file of fileSize bytes; raises Refused.
WaveLayout ReadWaveLayout(BlockReader& reader, int64_t fileSize);
