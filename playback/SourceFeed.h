// A source's frames as a player consumes them: decoded by libsndfile on a thread of its own into
// a bounded queue about a second ahead, never the whole song in memory. Samples are floats in the
// source's own units: integers in their own range (exact up to 24 bits), floats at full scale 1.
// The consumer asks for rising frame numbers from wherever a seek put it (and for frames up to
// about 1.5 s behind the latest it asked for) and never waits: frames not decoded yet are missing.
// Opening the file is checked as the converter checks it. A loop played round and round has its
// first frames and those just after its end kept decoded, so that going round waits for nothing.
#pragma once

#include <sndfile.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/RecordFile.h"
#include "soundfile/SoundFile.h"

class SourceFeed {
public:
    // Raises the converter's errors for a source that cannot be read.
    explicit SourceFeed(const std::string& path);
    ~SourceFeed();
    SourceFeed(const SourceFeed&) = delete;
    SourceFeed& operator=(const SourceFeed&) = delete;

    const SF_INFO& info() const { return info_; }
    // The bits of an integer source, 0 for floats and lossy codecs.
    int integerBits() const { return integerBits_; }
    // Where the file says its channels sound (SF_CHANNEL_MAP_*); none where it does not say.
    const std::vector<int>& channelMap() const { return channelMap_; }

    // Up to `most` frames from frame n on (interleaved), as many as are decoded: at `frames`, the
    // count. Frames past the end of the file are silence.
    const float* Frames(int64_t n, int64_t most, int64_t& frames);
    // The frames from n on are wanted next: what is held is dropped and decoding starts there
    // (within a loop's kept start, where the kept frames end).
    void Seek(int64_t n);
    // Where the file ends: its declared length, or where decoding found it ending earlier.
    int64_t end() const;

    // Frames [start, end) are played round and round from now on: decoded aside, they are kept
    // from start on (up to about a second and a half) and from end on (a seam's crossfade).
    // Without a loop, nothing is kept.
    void KeepLoop(std::optional<std::pair<int64_t, int64_t>> loop);
    // Going round: decoding goes on where the loop's kept start ends.
    void Round();

private:
    struct Piece {
        int64_t first;
        unsigned generation;
        std::vector<float> samples;
    };
    struct Kept {
        int64_t first = 0;
        std::vector<float> samples;
    };
    void Decode();
    bool Take();
    std::vector<Kept> DecodeKept(std::pair<int64_t, int64_t> loop, int64_t resumeAt, bool& atEnd);
    const float* FromKept(int64_t n, int64_t most, int64_t end, int64_t& frames);
    // Where decoding goes on while the loop's kept start plays; none where it holds the loop.
    std::optional<int64_t> BeyondKeptStart() const;
    // Whether frame n is one of the kept start's that are played before decoding is needed.
    bool WithinKeptStart(int64_t n) const;

    RecordFile file_;
    std::optional<SoundFile> decoded_;
    SF_INFO info_{};
    int integerBits_ = 0;
    std::vector<int> channelMap_;
    float unit_ = 1;  // from libsndfile's full scale to the source's own units

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Piece> queue_;
    int64_t queuedFrames_ = 0;
    int64_t seekTo_ = 0;
    unsigned generation_ = 0;
    bool seekAsked_ = false;
    bool stopping_ = false;
    int64_t end_;
    std::optional<std::pair<int64_t, int64_t>> loopAsked_;  // for the decoder to keep
    unsigned loopGeneration_ = 0;
    std::optional<std::vector<Kept>> keptReady_;  // decoded, for the consumer to take

    // The consumer's side: frames [first_, first_ + held) of the current generation.
    unsigned heldGeneration_ = 0;
    int64_t first_ = 0;
    std::vector<float> held_;
    std::vector<float> silence_;
    std::vector<Kept> kept_;
    std::optional<std::pair<int64_t, int64_t>> loop_;
    std::vector<float> padded_;  // kept frames that reach the end, and the silence after

    std::thread decoder_;
};
