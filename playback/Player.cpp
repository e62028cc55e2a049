#include "playback/Player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/FloatingPoint.h"
#include "playback/KeptPitchRender.h"
#include "playback/PulseOutput.h"
#include "playback/SourceFeed.h"
#include "playback/SpeedRender.h"

namespace {

// q = target / source - 1, held as the converter holds it.
double QOf(double sourceTempo, double targetTempo) {
    return StoreDouble(Divide(targetTempo, sourceTempo) - 1);
}

constexpr int64_t kFadeFrames = 441;  // 10 ms at 44.1 kHz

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
        format = {SamplesFor(feed.integerBits()), info.samplerate, info.channels};
        reportEvery = std::max(1, info.samplerate / 20);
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
        const int channels = format.channels;
        samples.resize(count * static_cast<std::size_t>(channels));
        render->Render(samples.data(), static_cast<int64_t>(count));
        if (fading) FadeOver(count);
        Store(frames);
        const int64_t at = render->position();
        sinceReport += static_cast<int64_t>(count);
        if (sinceReport >= reportEvery) {
            sinceReport = 0;
            sink.Position(std::min(at, feed.end()));
        }
        if (render->done()) {
            ended = true;
            output->Drain([this] {
                running = false;
                sink.Ended();
            });
        }
        return count;
    }

    void Store(void* frames) {
        const int bits = feed.integerBits();
        switch (format.samples) {
            case StreamSamples::kInteger16:
                StoreClipped(samples, bits, static_cast<int16_t*>(frames));
                break;
            case StreamSamples::kInteger32:
                StoreClipped(samples, bits, static_cast<int32_t*>(frames));
                break;
            case StreamSamples::kFloat32:
                std::memcpy(frames, samples.data(), samples.size() * sizeof(float));
                break;
        }
    }

    // The renderer of the pitch mode, from source frame `frame` on.
    std::unique_ptr<FrameRender> RenderFrom(int64_t frame) {
        if (pitch == PlayedPitch::kFollowsTempo)
            return std::make_unique<SpeedRender>(feed, q, static_cast<double>(frame));
        return std::make_unique<KeptPitchRender>(feed, q, frame);
    }

    void MoveTo(int64_t frame) {
        feed.Seek(frame);
        render = RenderFrom(frame);
        fading.reset();
        ended = false;
    }

    // The other mode from where this one is, the two crossfaded so that no click is heard.
    void SwitchMode() {
        const int64_t at = render->position();
        fading = std::move(render);
        render = RenderFrom(at);
        faded = 0;
    }

    void FadeOver(std::size_t count) {
        const int channels = format.channels;
        const auto frames = static_cast<int64_t>(std::min<std::size_t>(count, kFadeFrames - faded));
        fadeSamples.resize(static_cast<std::size_t>(frames * channels));
        fading->Render(fadeSamples.data(), frames);
        for (int64_t k = 0; k < frames; ++k) {
            const float in = static_cast<float>(faded + k + 1) / kFadeFrames;
            for (int c = 0; c < channels; ++c) {
                float& sample = samples[static_cast<std::size_t>(k * channels + c)];
                sample = in * sample +
                         (1 - in) * fadeSamples[static_cast<std::size_t>(k * channels + c)];
            }
        }
        faded += frames;
        if (faded >= kFadeFrames) fading.reset();
    }

    SourceFeed feed;
    StreamFormat format{};
    PlayedPitch pitch;
    double q;
    PlaybackSink& sink;
    std::unique_ptr<FrameRender> render;
    std::unique_ptr<FrameRender> fading;  // the mode switched from, while it fades out
    int64_t faded = 0;
    std::vector<float> samples, fadeSamples;
    int64_t sinceReport = 0, reportEvery = 2205;
    bool ended = false;
    bool changed = false;  // the tempi or the mode, since the last render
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
    playing_->q = QOf(sourceTempo, targetTempo);
    playing_->changed = true;
    playing_->render->SetQ(playing_->q);
    if (playing_->fading) playing_->fading->SetQ(playing_->q);
}

void Player::SetPitch(PlayedPitch pitch) {
    if (!playing_ || playing_->pitch == pitch) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->pitch = pitch;
    playing_->changed = true;
    playing_->SwitchMode();
}

void Player::Seek(int64_t frame) {
    if (!playing_) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->MoveTo(std::clamp<int64_t>(frame, 0, playing_->feed.end()));
    playing_->output->Flush();
}

void Player::Stop() { playing_.reset(); }

bool Player::playing() const { return playing_ && playing_->running; }

int64_t Player::frames() const { return playing_ ? playing_->feed.end() : 0; }

int Player::rate() const { return playing_ ? playing_->format.rate : 0; }

PlaybackFigures Player::figures() const {
    if (!playing_) return {};
    const PulseOutput::Lock lock(*playing_->output);
    return {playing_->output->firstWrite(), playing_->changeRendered,
            playing_->output->LatencyMicroseconds(), playing_->output->underruns()};
}
