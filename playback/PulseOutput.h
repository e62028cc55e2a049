// A stream of frames to the desktop's sound server (PulseAudio, or PipeWire through its
// PulseAudio protocol) through libpulse's threaded main loop. The connection is made on the
// loop's thread, so that a server that does not answer holds up no caller: once the server has
// taken the stream it asks for frames and `render` makes them there, with the loop's lock held;
// Lock gives the caller the same lock, so that what the render reads is changed between two
// requests only. About 50 ms are buffered. A server that cannot be reached within two seconds,
// or is lost while playing, reaches `lost` once, on the loop's thread, with a German reason; a
// format no server takes raises AudioOutputUnavailable at once. What to play is the caller's.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

class AudioOutputUnavailable : public Exception {
public:
    explicit AudioOutputUnavailable(const std::string& reason);
};

enum class StreamSamples { kInteger16, kInteger32, kFloat32 };

struct StreamFormat {
    StreamSamples samples;
    int rate;
    int channels;
    // Where each channel is to sound (Speakers.h); none gives the server's own map for the count.
    std::vector<pa_channel_position_t> speakers;
};

class PulseOutput {
public:
    // Makes up to `count` frames at `frames`; returns how many (none once the song has ended,
    // so that a drain can end).
    using Render = std::function<std::size_t(void* frames, std::size_t count)>;
    using Lost = std::function<void(const std::string& message)>;
    using Drained = std::function<void()>;

    PulseOutput(const StreamFormat& format, Render render, Lost lost);
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    class Lock {
    public:
        explicit Lock(PulseOutput& output) : loop_(output.loop_) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    std::size_t frameBytes() const { return frameBytes_; }
    // With the lock held: the server plays out what it holds, then `drained` runs on the loop.
    void Drain(Drained drained);
    // With the lock held: waits on the loop until `done` holds (checked whenever the loop is
    // signalled, as by a drain's end) or `most` has passed; whether it holds.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds most);
    // With the lock held: whether the server has taken the stream and asks for frames.
    bool started() const { return started_; }
    // With the lock held: how long a frame written now takes to be heard, as the server says.
    int64_t LatencyMicroseconds();
    // With the lock held: when the first frames were written, and how often the server ran out
    // of frames to play since, before the end of those written.
    std::chrono::steady_clock::time_point firstWrite() const { return firstWrite_; }
    int64_t underruns() const { return underruns_; }

private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);
    void ConnectStream();
    // With the lock held: `ring` runs on the loop once `wait` has passed (freed by the caller).
    pa_time_event* After(pa_usec_t wait, pa_time_event_cb_t ring, void* data);
    void StateChanged(bool good);
    // Tells `lost_`, once, why the server is out of reach.
    void Lose(int error);
    void Close();

    Render render_;
    Lost lost_;
    Drained drained_;
    std::size_t frameBytes_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_sample_spec sampleFormat_{};
    pa_channel_map speakers_{};
    pa_time_event* connectTimeout_ = nullptr;
    bool started_ = false;
    bool lostTold_ = false;
    std::chrono::steady_clock::time_point firstWrite_{};
    int64_t underruns_ = 0;
    int64_t writtenBytes_ = 0;
};
