// Sound files of any libsndfile format for tests, written and read back with libsndfile; samples
// are held interleaved as long doubles in the file's own units (integers in their own range,
// floats at full scale 1).
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Carries samples between tests and libsndfile without rescaling them by hand. WriteSound and
// ReadSound both ask IntegerBits which way to go: a nonzero width takes the int calls with a
// shift, zero takes the floating-point calls. The two shifts undo each other, so PCM values come
// back as they were given. Level uses the same width to find full scale, and FramesOf cuts by
// whole frames.
struct Sound {
    int format = 0;  // SF_FORMAT_*
    int channels = 0;
    int rate = 0;
    std::vector<long double> samples;

    // Needs channels set, as it divides by it; an incomplete last frame is not counted.
    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

// Integer width of a libsndfile encoding; 0 for floats, doubles and lossy codecs.
inline int IntegerBits(int format) {
    // The mask drops container and byte order, so 16-bit PCM gives 16 in WAV and AIFF alike.
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
            return 32;
        default:
            return 0;
    }
}

inline void WriteSound(const std::string& path, const Sound& sound) {
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = sound.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error(std::string("test file not made: ") + sf_strerror(nullptr));
    const int bits = IntegerBits(sound.format);
    if (bits > 0) {
        std::vector<int> full;
        // libsndfile's int calls take full scale as 32 bits, so narrower samples move to the top:
        // 16-bit -2 becomes 0xFFFE0000, and ReadSound's shift by 16 gives -2 again. The shift is
        // done unsigned because the samples may be negative.
        for (long double s : sound.samples)
            full.push_back(static_cast<int>(static_cast<uint32_t>(std::lrint(s)) << (32 - bits)));
        sf_writef_int(file, full.data(), sound.frames());
    } else {
        std::vector<double> values(sound.samples.begin(), sound.samples.end());
        sf_writef_double(file, values.data(), sound.frames());
    }
    sf_close(file);
}

inline Sound ReadSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error(std::string("not readable: ") + sf_strerror(nullptr));
    Sound sound{info.format, info.channels, info.samplerate, {}};
    const int bits = IntegerBits(info.format);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    std::vector<int> ints(static_cast<std::size_t>(info.channels) * 4096);
    std::vector<float> floats(ints.size());
    std::vector<double> doubles(ints.size());
    for (;;) {
        sf_count_t got;
        if (bits > 0) {
            got = sf_readf_int(file, ints.data(), 4096);
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                sound.samples.push_back(ints[static_cast<std::size_t>(i)] >> (32 - bits));
        } else if (subtype == SF_FORMAT_DOUBLE) {
            // Doubles have their own branch, since reading them as floats would round them.
            got = sf_readf_double(file, doubles.data(), 4096);
            sound.samples.insert(sound.samples.end(), doubles.begin(),
                                 doubles.begin() + got * info.channels);
        } else {
            got = sf_readf_float(file, floats.data(), 4096);
            sound.samples.insert(sound.samples.end(), floats.begin(),
                                 floats.begin() + got * info.channels);
        }
        // A short read ends the sound; one of exactly 8192 frames takes a third read, which
        // returns 0.
        if (got < 4096) break;
    }
    sf_close(file);
    return sound;
}

// Frames [from, to) of the sound, as a sound of their own.
inline Sound FramesOf(const Sound& sound, int64_t from, int64_t to) {
    Sound part = sound;
    // Bounds are not checked: 0 <= from <= to <= frames() must hold. Stereo frames [2, 5) are
    // samples 4 to 9.
    part.samples.assign(sound.samples.begin() + from * sound.channels,
                        sound.samples.begin() + to * sound.channels);
    return part;
}

// Root mean square of the samples, in full-scale units.
inline double Level(const Sound& sound) {
    const int bits = IntegerBits(sound.format);
    // For 16 bits the unit is 32768, so a constant 16384 has level 0.5.
    const long double unit = bits > 0 ? std::ldexp(1.0L, bits - 1) : 1.0L;
    long double sum = 0;
    for (long double s : sound.samples) sum += (s / unit) * (s / unit);
    return sound.samples.empty() ? 0 : static_cast<double>(std::sqrt(sum / sound.samples.size()));
}
