#include "playback/PulseOutput.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "playback/PlaybackMessages.h"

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

constexpr pa_usec_t kBufferMicroseconds = 50000;

}  // namespace

AudioOutputUnavailable::AudioOutputUnavailable(const std::string& reason)
    : Exception(std::string(playback_messages::kNoAudioOutput) + " (" + reason + ")") {}

PulseOutput::PulseOutput(const StreamFormat& format, Render render, Lost lost)
    : render_(std::move(render)), lost_(std::move(lost)) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PulseSamples(format.samples);
    sampleFormat.rate = static_cast<uint32_t>(format.rate);
    sampleFormat.channels = static_cast<uint8_t>(format.channels);
    if (!pa_sample_spec_valid(&sampleFormat))
        throw AudioOutputUnavailable(pa_strerror(PA_ERR_NOTSUPPORTED));
    frameBytes_ = pa_frame_size(&sampleFormat);

    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw AudioOutputUnavailable(pa_strerror(PA_ERR_INTERNAL));
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tempolot");
    if (!context_) {  // libpulse refuses a process forked from one that used it
        Close();
        throw AudioOutputUnavailable(pa_strerror(PA_ERR_INTERNAL));
    }
    pa_context_set_state_callback(context_, OnContextState, this);
    pa_threaded_mainloop_lock(loop_);
    try {
        if (pa_threaded_mainloop_start(loop_) < 0) Fail();
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Fail();
        WaitFor([&] {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (!PA_CONTEXT_IS_GOOD(state)) Fail();
            return state == PA_CONTEXT_READY;
        });
        stream_ = pa_stream_new(context_, "Anhören", &sampleFormat, nullptr);
        if (!stream_) Fail();
        pa_stream_set_state_callback(stream_, OnStreamState, this);
        pa_stream_set_write_callback(stream_, OnWrite, this);
        pa_stream_set_underflow_callback(stream_, OnUnderflow, this);
        pa_buffer_attr buffer;
        buffer.maxlength = static_cast<uint32_t>(-1);
        buffer.tlength =
            static_cast<uint32_t>(pa_usec_to_bytes(kBufferMicroseconds, &sampleFormat));
        buffer.prebuf = static_cast<uint32_t>(-1);
        buffer.minreq = static_cast<uint32_t>(-1);
        buffer.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) < 0)
            Fail();
        WaitFor([&] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (!PA_STREAM_IS_GOOD(state)) Fail();
            return state == PA_STREAM_READY;
        });
        running_ = true;
    } catch (...) {
        pa_threaded_mainloop_unlock(loop_);
        Close();
        throw;
    }
    pa_threaded_mainloop_unlock(loop_);
}

PulseOutput::~PulseOutput() { Close(); }

void PulseOutput::Close() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    running_ = false;
    if (stream_) {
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
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void PulseOutput::Fail() { throw AudioOutputUnavailable(pa_strerror(pa_context_errno(context_))); }

void PulseOutput::WaitFor(const std::function<bool()>& ready) {
    while (!ready()) pa_threaded_mainloop_wait(loop_);
}

// Wakes a waiting start; once running, a state that is no longer good is the server lost.
void PulseOutput::StateChanged(bool good) {
    pa_threaded_mainloop_signal(loop_, 0);
    if (!running_ || good) return;
    running_ = false;
    lost_(AudioOutputUnavailable(pa_strerror(pa_context_errno(context_))).what());
}

void PulseOutput::OnContextState(pa_context* context, void* self) {
    static_cast<PulseOutput*>(self)->StateChanged(
        PA_CONTEXT_IS_GOOD(pa_context_get_state(context)));
}

void PulseOutput::OnStreamState(pa_stream* stream, void* self) {
    static_cast<PulseOutput*>(self)->StateChanged(PA_STREAM_IS_GOOD(pa_stream_get_state(stream)));
}

// The server's buffers may be smaller than what it asks for: all of it is written, piece by piece.
void PulseOutput::OnWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    while (bytes >= output->frameBytes_) {
        void* data = nullptr;
        std::size_t piece = bytes;
        if (pa_stream_begin_write(stream, &data, &piece) < 0 || !data) return;
        const std::size_t frames = output->render_(data, piece / output->frameBytes_);
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        pa_stream_write(stream, data, frames * output->frameBytes_, nullptr, 0, PA_SEEK_RELATIVE);
        if (output->firstWrite_ == std::chrono::steady_clock::time_point{})
            output->firstWrite_ = std::chrono::steady_clock::now();
        bytes -= std::min(bytes, frames * output->frameBytes_);
    }
}

void PulseOutput::OnUnderflow(pa_stream*, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    if (!output->drained_) ++output->underruns_;  // a drained stream runs out as it should
}

void PulseOutput::Flush() {
    if (pa_operation* done = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(done);
}

void PulseOutput::Drain(Drained drained) {
    drained_ = std::move(drained);
    pa_operation* done = pa_stream_drain(
        stream_,
        [](pa_stream*, int, void* self) {
            auto* output = static_cast<PulseOutput*>(self);
            if (output->drained_) output->drained_();
        },
        this);
    if (done) pa_operation_unref(done);
}

int64_t PulseOutput::LatencyMicroseconds() {
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0) return -1;
    return negative ? -static_cast<int64_t>(latency) : static_cast<int64_t>(latency);
}
