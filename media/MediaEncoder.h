// A song encoded by FFmpeg's libraries into an M4A (MP4) file on a descriptor that stays the
// caller's: Apple Lossless at 16 or 24 bits, or AAC; the encoder's priming and padding are
// written down in the file's edit list, so that a reader gives back the song's own length.
// Every write to the descriptor is checked; the first failure's errno is kept for the caller,
// whose file it is (the replacement, its commit, the message).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MediaTargetFormat {
    int rate = 0;
    int channels = 0;
    int losslessBits = 0;  // 16 or 24: Apple Lossless; 0: AAC
    // Where the song's channels sound, as the bits of WAV's channel mask in its order; the
    // file takes these where its codec holds them, else the codec's own for the count.
    std::vector<int> speakers;
};

class MediaEncoder {
public:
    virtual ~MediaEncoder() = default;
    // Interleaved frames: integers at full scale of 32 bits, floats and doubles within -1 to 1.
    // Raise std::runtime_error with FFmpeg's reason where the encoder or the file fails.
    virtual void Write(const int32_t* samples, int64_t frames) = 0;
    virtual void Write(const float* samples, int64_t frames) = 0;
    virtual void Write(const double* samples, int64_t frames) = 0;
    // The last frames, then the index; raises as Write does.
    virtual void Finish() = 0;
    // The errno of the first write to the descriptor that failed; 0 while none has.
    virtual int failure() const = 0;
    // Where the file's channels sound, in the order Write takes them (as MediaTargetFormat).
    virtual const std::vector<int>& speakers() const = 0;
};
