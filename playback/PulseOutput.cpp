/*
 * Plays frames through a PulseAudio stream, driven by libpulse's threaded main loop. The
 * constructor only starts the connection: the context becoming ready creates the stream, the
 * stream becoming ready sets `started_`, and from then on the server's write requests pull frames
 * from the render callback. Callbacks run on the loop's thread with its lock held, so callers on
 * other threads must hold that lock to touch the same state. Setup errors before the connection
 * attempt are thrown; later ones reach the lost callback, at most once.
 */
#include "playback/PulseOutput.h"

#include <pulse/rtclock.h>

#include <algorithm>

#include "platform/Exceptions.h"
#include "playback/PlaybackMessages.h"
#include "playback/ServerReason.h"

namespace {

pa_sample_format_t PulseSamples(StreamSamples samples) {
    switch (samples) {
        case StreamSamples::kInteger16:
            return PA_SAMPLE_S16LE;
        case StreamSamples::kInteger32:
            return PA_SAMPLE_S32LE;
        case StreamSamples::kFloat32:
            break;
    }
    return PA_SAMPLE_FLOAT32LE;
}

// A shorter buffer makes changes heard sooner but leaves less in reserve when a render is late.
constexpr pa_usec_t kBufferMicroseconds = 50000;

}  // namespace

AudioOutputUnavailable::AudioOutputUnavailable(const std::string& reason)
    : Exception(std::string(playback_messages::kNoAudioOutput) + " (" + reason + ")") {}

PulseOutput::PulseOutput(const StreamFormat& format, Render render, Lost lost)
    : render_(std::move(render)), lost_(std::move(lost)) {
    sampleFormat_.format = PulseSamples(format.samples);
    sampleFormat_.rate = static_cast<uint32_t>(format.rate);
    // The count is checked before it is narrowed to eight bits: 258 channels would otherwise turn
    // into 2 and pass as stereo.
    const bool placed = format.channels > 0 && format.channels <= static_cast<int>(PA_CHANNELS_MAX);
    sampleFormat_.channels = static_cast<uint8_t>(placed ? format.channels : 0);
    if (!placed || !pa_sample_spec_valid(&sampleFormat_))
        throw AudioOutputUnavailable(ServerReason(PA_ERR_NOTSUPPORTED));
    frameBytes_ = pa_frame_size(&sampleFormat_);
    // The speakers are used only if they name one position per channel; otherwise libpulse's
    // default layout applies, with auxiliary channels where it knows none for the count.
    if (format.speakers.size() == static_cast<std::size_t>(format.channels)) {
        speakers_.channels = sampleFormat_.channels;
        std::copy(format.speakers.begin(), format.speakers.end(), speakers_.map);
    } else {
        pa_channel_map_init_extend(&speakers_, sampleFormat_.channels, PA_CHANNEL_MAP_DEFAULT);
    }

    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw AudioOutputUnavailable(ServerReason(PA_ERR_INTERNAL));
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tempolot");
    if (!context_) {  // libpulse refuses a process forked from one that used it
        // The destructor does not run when a constructor throws, so what was already created is
        // released by hand.
        Close();
        throw AudioOutputUnavailable(ServerReason(PA_ERR_FORKED));
    }
    pa_context_set_state_callback(context_, OnContextState, this);
    // Held across the start, the lock keeps the new thread from dispatching anything until the
    // timeout and the connection are set up.
    pa_threaded_mainloop_lock(loop_);
    const bool looping = pa_threaded_mainloop_start(loop_) >= 0;
    if (looping) {
        // A server that takes the connection but never answers (stopped, hung) is given up on.
        connectTimeout_ = After(
            2 * PA_USEC_PER_SEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
                auto* output = static_cast<PulseOutput*>(self);
                // The timer is not cancelled on success; it then finds `started_` set and does
                // nothing.
                if (!output->started_) output->Lose(PA_ERR_TIMEOUT);
            },
            this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            Lose(pa_context_errno(context_));
    }
    pa_threaded_mainloop_unlock(loop_);
    // `Close` takes the lock itself and joins the loop's thread, so it must come after the unlock.
    if (!looping) {
        Close();
        throw AudioOutputUnavailable(ServerReason(PA_ERR_INTERNAL));
    }
}

PulseOutput::~PulseOutput() { Close(); }

void PulseOutput::Close() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    // Set first, so that nothing during the teardown is reported as a loss.
    lostTold_ = true;
    if (connectTimeout_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(connectTimeout_);
        connectTimeout_ = nullptr;
    }
    if (stream_) {
        // Callbacks are detached before disconnecting, as the disconnect changes the state and
        // libpulse may hold its own reference for longer than this object lives.
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    // Stopping waits for the loop's thread to finish, so the lock must be free and the caller must
    // not be on that thread.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

// On the loop, once the server has answered.
void PulseOutput::ConnectStream() {
    stream_ = pa_stream_new(context_, "Anhören", &sampleFormat_, &speakers_);
    if (!stream_) return Lose(pa_context_errno(context_));
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    pa_stream_set_underflow_callback(stream_, OnUnderflow, this);
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<uint32_t>(-1);
    // At 44100 Hz in 16-bit stereo, 50 ms are 2205 frames of 4 bytes, so 8820 bytes. The fields
    // set to -1 are left to the server.
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferMicroseconds, &sampleFormat_));
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq = static_cast<uint32_t>(-1);
    buffer.fragsize = static_cast<uint32_t>(-1);
    // The timing flags keep latency data up to date on this side, which `LatencyMicroseconds`
    // reads without asking the server.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) < 0)
        Lose(pa_context_errno(context_));
}

void PulseOutput::Lose(int error) {
    if (lostTold_) return;
    // Marked before the callback runs: a dying connection can fail both the stream and the
    // context, and only the first may be told.
    lostTold_ = true;
    started_ = false;
    lost_(AudioOutputUnavailable(ServerReason(error)).what());
}

// The caller holds the loop's lock and is not on its thread. Waiting releases the lock so that
// callbacks can run; each signal wakes it to test `done` again. Without a timer it does not wait
// at all, since nothing would bound the wait.
bool PulseOutput::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds most) {
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool rung = false;
    } alarm{loop_};
    pa_time_event* event = After(
        static_cast<pa_usec_t>(most.count()) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* alarm = static_cast<Alarm*>(data);
            alarm->rung = true;
            pa_threaded_mainloop_signal(alarm->loop, 0);
        },
        &alarm);
    while (event && !alarm.rung && !done()) pa_threaded_mainloop_wait(loop_);
    // Must be freed before returning, as the event points at `alarm` on this stack.
    if (event) pa_threaded_mainloop_get_api(loop_)->time_free(event);
    return done();
}

pa_time_event* PulseOutput::After(pa_usec_t wait, pa_time_event_cb_t ring, void* data) {
    // The deadline is absolute on libpulse's own clock, hence now plus `wait`. The caller frees
    // the event.
    return pa_context_rttime_new(context_, pa_rtclock_now() + wait, ring, data);
}

// Wakes a waiting caller; a state that is no longer good is the server out of reach.
void PulseOutput::StateChanged(bool good) {
    // Signalling before `Lose` is fine: the waiter cannot go on until this callback ends and gives
    // up the lock, so it sees the loss too.
    pa_threaded_mainloop_signal(loop_, 0);
    if (!good) Lose(pa_context_errno(context_));
}

void PulseOutput::OnContextState(pa_context* context, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    output->StateChanged(PA_CONTEXT_IS_GOOD(state));
    if (state == PA_CONTEXT_READY && !output->stream_) output->ConnectStream();
}

void PulseOutput::OnStreamState(pa_stream* stream, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A stream that becomes ready after the timeout has told of a loss must not count as started.
    if (state == PA_STREAM_READY && !output->lostTold_) output->started_ = true;
    output->StateChanged(PA_STREAM_IS_GOOD(state));
}

// The server's buffers may be smaller than what it asks for: all of it is written, piece by piece.
void PulseOutput::OnWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    while (bytes >= output->frameBytes_) {
        void* data = nullptr;
        // `piece` goes in as the wish and comes back as what the buffer holds: of 8820 bytes it
        // may grant 4096, which is 1024 frames of 4 bytes, and the loop goes on with 4724.
        std::size_t piece = bytes;
        if (pa_stream_begin_write(stream, &data, &piece) < 0 || !data) return;
        const std::size_t frames = output->render_(data, piece / output->frameBytes_);
        if (frames == 0) {
            // With nothing to play, the buffer obtained above has to be handed back unwritten.
            pa_stream_cancel_write(stream);
            return;
        }
        pa_stream_write(stream, data, frames * output->frameBytes_, nullptr, 0, PA_SEEK_RELATIVE);
        output->writtenBytes_ += static_cast<int64_t>(frames * output->frameBytes_);
        if (output->firstWrite_ == std::chrono::steady_clock::time_point{})
            output->firstWrite_ = std::chrono::steady_clock::now();
        bytes -= std::min(bytes, frames * output->frameBytes_);
    }
}

// Where the server ran out tells a run dry from the end of a drained stream, which runs out as
// it should: one that the server told of only once the drain had begun is counted too.
void PulseOutput::OnUnderflow(pa_stream* stream, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    const int64_t at = pa_stream_get_underflow_index(stream);
    // With 88200 bytes written, running out at 80000 counts as an underrun and at 88200 does not.
    // A negative index means the place is unknown; then it counts only if no drain was asked for.
    if (at >= 0 ? at < output->writtenBytes_ : !output->drained_) ++output->underruns_;
}

void PulseOutput::Drain(Drained drained) {
    // Kept even without a stream, as `OnUnderflow` reads it as the sign that a drain was asked
    // for.
    drained_ = std::move(drained);
    if (!stream_) return;
    pa_operation* done = pa_stream_drain(
        stream_,
        [](pa_stream*, int, void* self) {
            auto* output = static_cast<PulseOutput*>(self);
            if (output->drained_) output->drained_();
            // Comes after the callback, so that a caller in `WaitUntil` finds its condition
            // changed.
            pa_threaded_mainloop_signal(output->loop_, 0);
        },
        this);
    // Drops only this handle; the drain itself goes on.
    if (done) pa_operation_unref(done);
}

int64_t PulseOutput::LatencyMicroseconds() {
    if (!stream_ || !started_) return -1;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0) return -1;
    // libpulse gives the size and the sign apart: 3000 with `negative` set becomes -3000.
    return negative ? -static_cast<int64_t>(latency) : static_cast<int64_t>(latency);
}
