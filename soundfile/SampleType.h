// How the general path holds a file's samples: integers in their own range (8, 16, 24 or 32
// bits; unsigned 8-bit WAV as -128 to 127 around 128), floats or doubles. Also how a source's
// libsndfile encoding maps onto one of these, and what a lossless target can keep of it.
#pragma once

struct SampleType {
    enum class Kind { kInteger, kFloat, kDouble };
    Kind kind;
    int bits;  // of the integers; 32 for floats, 64 for doubles

    static constexpr SampleType Integer(int bits) { return {Kind::kInteger, bits}; }
    static constexpr SampleType Float() { return {Kind::kFloat, 32}; }
    static constexpr SampleType Double() { return {Kind::kDouble, 64}; }

    bool operator==(const SampleType&) const = default;
};

struct SourceSamples {
    SampleType type;
    // MP3, Vorbis, Opus, AAC: decoded as floats.
    bool lossy;
    // Kept as they are by a WAV or AIFF target: plain PCM, floats and doubles. Other codecs
    // (A-law, ADPCM, ...) are decoded and written as PCM of their decoded width.
    bool plain;
};

// For the SF_FORMAT_* code of a file that libsndfile has opened.
SourceSamples SourceSamplesOf(int sndfileFormat);
