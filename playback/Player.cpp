#include "playback/Player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/FloatingPoint.h"
#include "playback/DownMix.h"
#include "playback/KeptPitchRender.h"
#include "playback/PulseOutput.h"
#include "playback/SourceFeed.h"
#include "playback/Speakers.h"
#include "playback/SpeedRender.h"

namespace {

// q = target / source - 1, held as the converter holds it.
double QOf(double sourceTempo, double targetTempo) {
    return StoreDouble(Divide(targetTempo, sourceTempo) - 1);
}

// A switch of tempo or mode crossfades the two renders; a stop, a seek, the song's end or a gap
// fades the sound out and in again, so that no step is heard.
constexpr double kCrossfadeSeconds = 0.010;
constexpr double kFadeSeconds = 0.005;
// How long a stop waits for its fade to be heard before it cuts off a server that does not play.
constexpr std::chrono::milliseconds kStopMost{500};

// The stream in the source's own sample format where the server takes it.
StreamSamples SamplesFor(int integerBits) {
    if (integerBits == 0) return StreamSamples::kFloat32;
    return integerBits <= 16 ? StreamSamples::kInteger16 : StreamSamples::kInteger32;
}

// Samples in the source's units into the stream's integers: rounded, clipped, at full scale.
template <typename Integer>
void StoreClipped(const std::vector<float>& samples, int bits, Integer* out) {
    const float highest = std::ldexp(1.0f, bits - 1) - 1;
    const int shift = static_cast<int>(sizeof(Integer)) * 8 - bits;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float rounded = std::nearbyint(std::clamp(samples[i], -highest - 1, highest));
        out[i] = static_cast<Integer>(static_cast<int64_t>(rounded) * (int64_t{1} << shift));
    }
}

}  // namespace

struct Player::Playing {
    Playing(const std::string& path, double q, PlayedPitch pitch, PlaybackSink& sink)
        : feed(path), pitch(pitch), q(q), sink(sink) {
        const SF_INFO& info = feed.info();
        format = {SamplesFor(feed.integerBits()), info.samplerate, info.channels,
                  SpeakersOf(info.format, info.channels, feed.channelMap())};
        downMix = DownMix::For(format.speakers, info.channels);
        if (downMix) {
            format.channels = 2;
            format.speakers = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT};
        }
        reportEvery = std::max(1, info.samplerate / 20);
        crossfadeFrames = std::max<int64_t>(1, std::lround(info.samplerate * kCrossfadeSeconds));
        fadeFrames = std::max<int64_t>(1, std::lround(info.samplerate * kFadeSeconds));
        lastHeard.assign(static_cast<std::size_t>(info.channels), 0.0f);
        render = RenderFrom(0);
        output.emplace(
            format, [this](void* frames, std::size_t count) { return Render(frames, count); },
            [this](const std::string& message) {
                running = false;
                this->sink.Failed(message);
            });
    }

    // On the output's thread, with its lock held, as every change below.
    std::size_t Render(void* frames, std::size_t count) {
        if (!running || ended) return 0;
        if (changed) {
            changed = false;
            changeRendered = std::chrono::steady_clock::now();
        }
        const int channels = feed.info().channels;
        samples.resize(count * static_cast<std::size_t>(channels));
        auto given = int64_t{0};
        const auto asked = static_cast<int64_t>(count);
        while (given < asked) {
            if (Silenced()) {
                if (stopping) break;
                MoveTo(*seekTo);
            }
            int64_t chunk = asked - given;
            if (gainTarget == 0) chunk = std::min(chunk, FramesToSilence());
            RenderChunk(samples.data() + given * channels, chunk);
            given += chunk;
        }
        if ((stopping && Silenced()) || (render->done() && tailLeft == 0)) {
            ended = true;
            output->Drain([this] {
                if (stopping) {
                    stopped = true;
                } else {
                    running = false;
                    sink.Ended();
                }
            });
        }
        if (given == 0) return 0;
        samples.resize(static_cast<std::size_t>(given * channels));
        if (downMix) {
            mixed.resize(static_cast<std::size_t>(given * 2));
            downMix->Apply(samples.data(), given, mixed.data());
        }
        Store(downMix ? mixed : samples, frames);
        sinceReport += given;
        if (sinceReport >= reportEvery) {
            sinceReport = 0;
            sink.Position(std::min(render->position(), feed.end()));
        }
        return static_cast<std::size_t>(given);
    }

    // `count` frames from the render, shaped: crossfaded from the render switched from, faded
    // in and out, and where the song stops (its end, a gap) the last frame dying away.
    void RenderChunk(float* out, int64_t count) {
        const int channels = feed.info().channels;
        const int64_t made = render->Render(out, count);
        if (fading) Crossfade(out, made);
        const float step = 1.0f / static_cast<float>(fadeFrames);
        for (int64_t k = 0; k < count; ++k) {
            float* frame = out + k * channels;
            if (k < made) {
                StepGain(step);
                for (int c = 0; c < channels; ++c) frame[c] *= gain;
                std::copy(frame, frame + channels, lastHeard.begin());
                tailLeft = fadeFrames;
                heard = true;
                continue;
            }
            if (tailLeft > 0) {
                --tailLeft;
                const float left = static_cast<float>(tailLeft) * step;
                for (int c = 0; c < channels; ++c) frame[c] = lastHeard[c] * left;
            }
            if (gainTarget == 0)
                StepGain(step);  // a fade out ends though nothing comes
            else if (heard)
                gain = 0;  // what comes after a gap fades in
        }
    }

    void StepGain(float step) {
        gain = gain < gainTarget ? std::min(gainTarget, gain + step)
                                 : std::max(gainTarget, gain - step);
    }

    bool Silenced() const { return gainTarget == 0 && gain <= 0; }
    int64_t FramesToSilence() const {
        return static_cast<int64_t>(std::ceil(gain * static_cast<float>(fadeFrames)));
    }

    void Store(const std::vector<float>& stream, void* frames) const {
        const int bits = feed.integerBits();
        switch (format.samples) {
            case StreamSamples::kInteger16:
                StoreClipped(stream, bits, static_cast<int16_t*>(frames));
                break;
            case StreamSamples::kInteger32:
                StoreClipped(stream, bits, static_cast<int32_t*>(frames));
                break;
            case StreamSamples::kFloat32:
                std::memcpy(frames, stream.data(), stream.size() * sizeof(float));
                break;
        }
    }

    // The renderer of the pitch mode, from source frame `frame` on.
    std::unique_ptr<FrameRender> RenderFrom(int64_t frame) {
        if (pitch == PlayedPitch::kFollowsTempo)
            return std::make_unique<SpeedRender>(feed, q, static_cast<double>(frame));
        return std::make_unique<KeptPitchRender>(feed, q, frame);
    }

    // Goes on from `frame`, fading in if anything was heard before.
    void MoveTo(int64_t frame) {
        feed.Seek(frame);
        render = RenderFrom(frame);
        fading.reset();
        seekTo.reset();
        if (heard) gain = 0;
        gainTarget = 1;
    }

    // A seek is heard once what plays has faded out.
    void SeekTo(int64_t frame) {
        if (ended || stopping) return;
        if (!heard) return MoveTo(frame);
        seekTo = frame;
        gainTarget = 0;
    }

    // The pitch mode or the tempi as they now are, from where the render is: the two crossfaded.
    void SwitchRender() {
        if (!heard) {
            render = RenderFrom(render->position());
            return;
        }
        const int64_t at = render->position();
        fading = std::move(render);
        render = RenderFrom(at);
        faded = 0;
    }

    void Crossfade(float* out, int64_t count) {
        const int channels = feed.info().channels;
        const int64_t frames = std::min(count, crossfadeFrames - faded);
        fadeSamples.resize(static_cast<std::size_t>(frames * channels));
        fading->Render(fadeSamples.data(), frames);
        for (int64_t k = 0; k < frames; ++k) {
            const float in =
                static_cast<float>(faded + k + 1) / static_cast<float>(crossfadeFrames);
            for (int c = 0; c < channels; ++c) {
                float& sample = out[k * channels + c];
                sample = in * sample +
                         (1 - in) * fadeSamples[static_cast<std::size_t>(k * channels + c)];
            }
        }
        faded += frames;
        if (faded >= crossfadeFrames) fading.reset();
    }

    SourceFeed feed;
    StreamFormat format{};
    PlayedPitch pitch;
    double q;
    PlaybackSink& sink;
    std::unique_ptr<FrameRender> render;
    std::unique_ptr<FrameRender> fading;  // the render switched from, while it fades out
    int64_t faded = 0, crossfadeFrames = 441;
    int64_t fadeFrames = 220;
    float gain = 1, gainTarget = 1;  // a fade's, toward 0 for a seek or a stop
    std::optional<int64_t> seekTo;   // once faded out
    std::vector<float> lastHeard;    // the last frame given out of the song
    int64_t tailLeft = 0;            // of its dying away, once the song gives none
    bool heard = false;              // whether any frame of the song was given out yet
    std::vector<float> samples, fadeSamples;
    std::optional<DownMix> downMix;  // where the server would drop channels
    std::vector<float> mixed;
    int64_t sinceReport = 0, reportEvery = 2205;
    bool ended = false;     // all given out; the server plays what it holds
    bool stopping = false;  // asked to stop: fades out, then ends without telling the sink
    bool stopped = false;   // and the fade has been played
    bool changed = false;   // the tempi or the mode, since the last render
    std::chrono::steady_clock::time_point changeRendered{};
    std::atomic<bool> running{true};
    std::optional<PulseOutput> output;  // last: it stops before what it renders from goes
};

Player::Player(PlaybackSink& sink) : sink_(sink) {}

Player::~Player() { Stop(); }

void Player::Play(const std::string& path, double sourceTempo, double targetTempo,
                  PlayedPitch pitch) {
    Stop();
    playing_ = std::make_unique<Playing>(path, QOf(sourceTempo, targetTempo), pitch, sink_);
}

void Player::SetTempi(double sourceTempo, double targetTempo) {
    if (!playing_) return;
    const PulseOutput::Lock lock(*playing_->output);
    const double q = QOf(sourceTempo, targetTempo);
    if (q == playing_->q) return;
    playing_->q = q;
    playing_->changed = true;
    if (playing_->fading) {  // a switch under way goes on to the new tempi
        playing_->render->SetQ(q);
        playing_->fading->SetQ(q);
    } else {
        playing_->SwitchRender();
    }
}

void Player::SetPitch(PlayedPitch pitch) {
    if (!playing_ || playing_->pitch == pitch) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->pitch = pitch;
    playing_->changed = true;
    playing_->SwitchRender();
}

void Player::Seek(int64_t frame) {
    if (!playing_) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->SeekTo(std::clamp<int64_t>(frame, 0, playing_->feed.end()));
}

// What plays fades out and is heard to its end first, unless the server does not play it.
void Player::Stop() {
    if (!playing_) return;
    {
        Playing& playing = *playing_;
        const PulseOutput::Lock lock(*playing.output);
        if (playing.running && playing.output->started() && playing.heard) {
            playing.stopping = true;
            playing.gainTarget = 0;
            playing.output->WaitUntil([&] { return playing.stopped || !playing.running; },
                                      kStopMost);
        }
    }
    playing_.reset();
}

bool Player::playing() const { return playing_ && playing_->running; }

int64_t Player::frames() const { return playing_ ? playing_->feed.end() : 0; }

int Player::rate() const { return playing_ ? playing_->format.rate : 0; }

PlaybackFigures Player::figures() const {
    if (!playing_) return {};
    const PulseOutput::Lock lock(*playing_->output);
    return {playing_->output->firstWrite(), playing_->changeRendered,
            playing_->output->LatencyMicroseconds(), playing_->output->underruns()};
}
