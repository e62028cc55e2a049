/*
 * Records from the sound server through a chain of callbacks on libpulse's loop. The constructor
 * starts the loop and the connection; a ready context leads to ConnectStream, a ready stream sets
 * recording_, and OnRead then hands each piece to heard_. Failures once the loop runs go through
 * LoseServer to Lose, where lostTold_ lets one message out. The pointers and flags are shared with
 * the loop's thread, so other threads touch them only under the loop's lock once it runs.
 */
#include "recording/PulseInput.h"

#include <pulse/rtclock.h>

#include <vector>

#include "platform/Exceptions.h"
#include "playback/ServerReason.h"
#include "recording/RecordingMessages.h"

namespace {

constexpr pa_sample_spec kHeardFormat{PA_SAMPLE_FLOAT32LE, PulseInput::kRate, 1};
// Pieces of about 20 ms: the listener looks twice a second, and a smaller piece only costs.
constexpr pa_usec_t kPieceMicroseconds = 20000;

std::string WithReason(const char* message, int error) {
    return std::string(message) + " (" + ServerReason(error) + ")";
}

}  // namespace

PulseInput::PulseInput(std::optional<std::string> source, Heard heard, Lost lost)
    : source_(std::move(source)), heard_(std::move(heard)), lost_(std::move(lost)) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw Exception(WithReason(recording_messages::kNoSoundInput, PA_ERR_INTERNAL));
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tempolot");
    if (!context_) {  // libpulse refuses a process forked from one that used it
        // The destructor does not run for a constructor that throws, so what was made so far is
        // released here.
        Close();
        throw Exception(WithReason(recording_messages::kNoSoundInput, PA_ERR_FORKED));
    }
    pa_context_set_state_callback(context_, OnContextState, this);
    // Held across the start, the lock keeps the loop from running callbacks until the timer and
    // the connection are set up.
    pa_threaded_mainloop_lock(loop_);
    const bool looping = pa_threaded_mainloop_start(loop_) >= 0;
    if (looping) {
        // A server that takes the connection but never answers (stopped, hung) is given up on.
        connectTimeout_ = pa_context_rttime_new(
            context_, pa_rtclock_now() + 2 * PA_USEC_PER_SEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
                auto* input = static_cast<PulseInput*>(self);
                // The test is for a recording stream, not just a connected context, so a server
                // that stalls between the two is given up on as well.
                if (!input->recording_) input->LoseServer(PA_ERR_TIMEOUT);
            },
            this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            LoseServer(pa_context_errno(context_));
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!looping) {
        Close();
        throw Exception(WithReason(recording_messages::kNoSoundInput, PA_ERR_INTERNAL));
    }
}

PulseInput::~PulseInput() { Close(); }

// Takes things down in the order of their dependence: timer, stream, context, loop. It must not
// run on the loop's own thread, so neither callback may destroy the input.
void PulseInput::Close() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    // From here on Lose stays silent, so closing is not reported as a loss.
    lostTold_ = true;
    if (connectTimeout_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(connectTimeout_);
        connectTimeout_ = nullptr;
    }
    if (stream_) {
        // The callbacks go before the disconnect, whose state change would otherwise call
        // OnStreamState.
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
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
    // Stopping waits for the loop's thread to end, which needs the lock itself, so the lock is
    // given back first.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

// On the loop, once the server has answered.
void PulseInput::ConnectStream() {
    stream_ = pa_stream_new(context_, "Zuhören", &kHeardFormat, nullptr);
    if (!stream_) return LoseServer(pa_context_errno(context_));
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_read_callback(stream_, OnRead, this);
    pa_buffer_attr buffer;
    // The largest value leaves a field to the server's default; only fragsize matters for the size
    // of recorded pieces.
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(-1);
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq = static_cast<uint32_t>(-1);
    // 20 ms at 44100 Hz are 882 frames of 4 bytes, so 3528 bytes.
    buffer.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kPieceMicroseconds, &kHeardFormat));
    if (pa_stream_connect_record(stream_, source_ ? source_->c_str() : nullptr, &buffer,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        LoseServer(pa_context_errno(context_));
}

void PulseInput::Lose(const std::string& message) {
    if (lostTold_) return;
    // Set before the call, because one broken connection can end both the context and the stream,
    // and each reports it.
    lostTold_ = true;
    lost_(message);
}

// A source the server does not have is the caller's naming, not the server's fault; one that
// goes away once heard is lost.
void PulseInput::LoseServer(int error) {
    if (error == PA_ERR_NOENTITY && !recording_)
        return Lose(std::string(recording_messages::kUnknownSource) + ": " + source_.value_or(""));
    Lose(WithReason(
        recording_ ? recording_messages::kSourceLost : recording_messages::kNoSoundInput, error));
}

void PulseInput::OnContextState(pa_context* context, void* self) {
    auto* input = static_cast<PulseInput*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) return input->LoseServer(pa_context_errno(context));
    if (state == PA_CONTEXT_READY && !input->stream_) input->ConnectStream();
}

void PulseInput::OnStreamState(pa_stream* stream, void* self) {
    auto* input = static_cast<PulseInput*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // From now on the timer does nothing, and an error is worded as a source lost rather than no
    // input available.
    if (state == PA_STREAM_READY) input->recording_ = true;
    // A source removed while heard ends the stream with no error of the context's own.
    if (!PA_STREAM_IS_GOOD(state)) {
        // The substitute error reads as an unknown source before recording has begun and as a lost
        // one afterwards.
        const int error = pa_context_errno(input->context_);
        input->LoseServer(error != PA_OK ? error : PA_ERR_NOENTITY);
    }
}

void PulseInput::OnRead(pa_stream* stream, std::size_t, void* self) {
    auto* input = static_cast<PulseInput*>(self);
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Several pieces may be waiting by the time of one call, so all are taken.
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) < 0) return;
        // No bytes means an empty buffer, which must not be dropped; a hole has a length but no
        // data.
        if (bytes == 0) return;
        // A hole in the stream (the source suspended) is heard as silence.
        if (data) {
            input->heard_(static_cast<const float*>(data), bytes / sizeof(float));
        } else {
            // The silence is as long as the hole, so later samples keep their place in time.
            const std::vector<float> silence(bytes / sizeof(float), 0.0f);
            input->heard_(silence.data(), silence.size());
        }
        // The data is valid only until this call, so heard_ comes first; without it the next peek
        // would return the same piece.
        pa_stream_drop(stream);
    }
}
