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
        StartRender(0);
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
        if (speed) {
            speed->Render(samples.data(), static_cast<int64_t>(count));
        } else {
            kept->Render(samples.data(), static_cast<int64_t>(count));
        }
        Store(frames);
        const int64_t at = Position();
        sinceReport += static_cast<int64_t>(count);
        if (sinceReport >= reportEvery) {
            sinceReport = 0;
            sink.Position(std::min(at, feed.end()));
        }
        if (speed ? at >= feed.end() : kept->done()) {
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

    int64_t Position() const {
        return speed ? static_cast<int64_t>(speed->position()) : kept->position();
    }

    // The renderer of the pitch mode, from source frame `frame` on.
    void StartRender(int64_t frame) {
        speed.reset();
        kept.reset();
        if (pitch == PlayedPitch::kFollowsTempo)
            speed.emplace(feed, q, static_cast<double>(frame));
        else
            kept = std::make_unique<KeptPitchRender>(feed, q, frame);
    }

    void MoveTo(int64_t frame) {
        feed.Seek(frame);
        StartRender(frame);
        ended = false;
    }

    SourceFeed feed;
    StreamFormat format{};
    PlayedPitch pitch;
    double q;
    PlaybackSink& sink;
    std::optional<SpeedRender> speed;
    std::unique_ptr<KeptPitchRender> kept;
    std::vector<float> samples;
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
    if (playing_->speed)
        playing_->speed->SetQ(playing_->q);
    else
        playing_->kept->SetQ(playing_->q);
}

void Player::SetPitch(PlayedPitch pitch) {
    if (!playing_ || playing_->pitch == pitch) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->pitch = pitch;
    playing_->changed = true;
    playing_->MoveTo(playing_->Position());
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
