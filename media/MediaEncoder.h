// A song encoded by FFmpeg's libraries into an M4A (MP4) file on a descriptor that stays the
// caller's: Apple Lossless at 16 or 24 bits, or AAC; the encoder's priming and padding are
// written down in the file's edit list, so that a reader gives back the song's own length.
// Every write to the descriptor is checked; the first failure's errno is kept for the caller,
// whose file it is (the replacement, its commit, the message).
#pragma once

#include <cstdint>
#include <string>

struct MediaTargetFormat {
    int rate = 0;
    int channels = 0;
    int losslessBits = 0;  // 16 or 24: Apple Lossless; 0: AAC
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
};
