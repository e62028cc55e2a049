// A stream of mono frames from the desktop's sound server (PulseAudio, or PipeWire through its
// PulseAudio protocol) through libpulse's threaded main loop: its default source or one named as
// `pactl list sources` names it, mixed down and resampled to one channel of 44.1 kHz floats by
// the server. The connection is made on the loop's thread, so that a server that does not answer
// holds up no caller; what is heard reaches `heard` there, piece by piece as the server sends it.
// A server that cannot be reached within two seconds, a source it does not have, or one lost
// while recording reaches `lost` once, on the loop's thread, with a German message. What to make
// of the sound is the caller's.
#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <optional>
#include <string>

class PulseInput {
public:
    static constexpr int kRate = 44100;

    using Heard = std::function<void(const float* samples, std::size_t count)>;
    using Lost = std::function<void(const std::string& message)>;

    // Raises Exception where not even a loop can be started.
    PulseInput(std::optional<std::string> source, Heard heard, Lost lost);
    ~PulseInput();
    PulseInput(const PulseInput&) = delete;
    PulseInput& operator=(const PulseInput&) = delete;

private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
    void ConnectStream();
    // Tells `lost_`, once, why there is nothing to hear.
    void Lose(const std::string& message);
    void LoseServer(int error);
    void Close();

    std::optional<std::string> source_;
    Heard heard_;
    Lost lost_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* connectTimeout_ = nullptr;
    bool recording_ = false;
    bool lostTold_ = false;
};
