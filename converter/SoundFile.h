// A sound file read or written by libsndfile through a descriptor that stays its owner's: the
// caller opens (read-only for a source), closes and renames; this only decodes and encodes.
// Frames are read and written as 32-bit integers (full scale), floats or doubles. Failures raise
// ConversionRefused with libsndfile's text, or InOutError where the system gave a reason.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

class SoundFile {
public:
    // Whether libsndfile can decode the file; why not goes to `why`.
    static SoundFile OpenForReading(int descriptor, std::string& why);
    // Raises when libsndfile cannot make a file of info's format.
    static SoundFile OpenForWriting(int descriptor, const SF_INFO& info);

    SoundFile(SoundFile&& other) noexcept : file_(other.file_), info_(other.info_) {
        other.file_ = nullptr;
    }
    SoundFile& operator=(SoundFile&&) = delete;
    ~SoundFile();

    bool IsOpen() const { return file_ != nullptr; }
    const SF_INFO& info() const { return info_; }

    // Reads up to `frames` frames; fewer only at the end of the file. A read error raises.
    int64_t Read(int32_t* samples, int64_t frames);
    int64_t Read(float* samples, int64_t frames);
    int64_t Read(double* samples, int64_t frames);
    // Moves to frame `frame`; false when the file cannot seek there.
    bool Seek(int64_t frame);

    void Write(const int32_t* samples, int64_t frames);
    void Write(const float* samples, int64_t frames);
    void Write(const double* samples, int64_t frames);

    // Finishes the file (headers, encoder flush); raises what the last writes met.
    void Close();

private:
    SoundFile(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
    int64_t Checked(sf_count_t got, int64_t frames);
    void CheckWritten(sf_count_t put, int64_t frames);

    SNDFILE* file_;
    SF_INFO info_;
};
