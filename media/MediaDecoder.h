// A song decoded by FFmpeg's libraries from a container that libsndfile does not read (MP4 and
// M4A with AAC or Apple Lossless, MOV, Matroska, WebM): its first audio stream, frame by frame
// from the first audible one to the last, the encoder's priming and padding left out as the
// file says, each in its place on the song's timeline: what cannot be decoded is silence there.
// It lives in a module of its own (MediaModule.h), so that only a program that meets
// such a file loads FFmpeg; what is read from it, and what a German message says of a refusal,
// is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MediaStreamInfo {
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;    // exact: every Read together gives this many
    int losslessBits = 0;  // 16, 20, 24 or 32 for integer codecs (ALAC, FLAC, PCM); 0 if lossy
    int floatBits = 0;     // 32 or 64 for PCM of floats or doubles (then lossless too)
    // Where each channel sounds, in the stream's order, as the bits of WAV's channel mask (-1 for
    // a place it has none for); empty where the stream does not say.
    std::vector<int> speakers;
    std::string codec;     // FFmpeg's name of it, for messages
    bool matroska = false; // else MP4 (M4A, MOV)
};

class MediaDecoder {
public:
    virtual ~MediaDecoder() = default;
    virtual const MediaStreamInfo& info() const = 0;
    // Up to `frames` interleaved frames; fewer only at the end. Integers at full scale of 32
    // bits (a lossless stream's samples exactly, shifted up), floats and doubles within -1 to 1.
    // Raises std::runtime_error with FFmpeg's reason where the stream cannot be read on, and
    // where it is too damaged to place what follows.
    virtual int64_t Read(int32_t* samples, int64_t frames) = 0;
    virtual int64_t Read(float* samples, int64_t frames) = 0;
    virtual int64_t Read(double* samples, int64_t frames) = 0;
    // Moves to frame `frame`; false where the stream cannot get there.
    virtual bool Seek(int64_t frame) = 0;
    // The frames from which on something the decoder could not decode was made silence, in
    // order, each once, of what has been decoded so far.
    virtual std::vector<int64_t> damagedFrames() const = 0;
};
