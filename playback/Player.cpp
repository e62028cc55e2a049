#include "playback/Player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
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
// A loop's seam with the pitch kept: the pass that ends goes on under the next for this long.
constexpr double kSeamSeconds = 0.004;
// A loop shorter than a twentieth of a second would start a stretcher every few milliseconds.
constexpr int kShortestLoopPerSecond = 20;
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
    Playing(const std::string& path, double sourceTempo, double targetTempo, PlayedPitch pitch,
            const Practice& practice, PlaybackSink& sink)
        : feed(path),
          pitch(pitch),
          sourceTempo(sourceTempo),
          targetTempo(targetTempo),
          q(QOf(sourceTempo, targetTempo)),
          sink(sink),
          clickSound(feed.info().samplerate,
                     feed.integerBits() > 0 ? std::ldexp(1.0f, feed.integerBits() - 1) : 1.0f) {
        const SF_INFO& info = feed.info();
        format = {SamplesFor(feed.integerBits()), info.samplerate, info.channels,
                  SpeakersOf(info.format, info.channels, feed.channelMap())};
        downMix = DownMix::For(format.speakers, info.channels);
        if (downMix) {
            format.channels = 2;
            format.speakers = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT};
        }
        reportEvery = std::max(1, info.samplerate / 20);
        switchFrames = std::max<int64_t>(1, std::lround(info.samplerate * kCrossfadeSeconds));
        seamFrames = std::max<int64_t>(1, std::lround(info.samplerate * kSeamSeconds));
        crossfadeFrames = switchFrames;
        fadeFrames = std::max<int64_t>(1, std::lround(info.samplerate * kFadeSeconds));
        lastHeard.assign(static_cast<std::size_t>(info.channels), 0.0f);
        steps = practice.steps;
        click = practice.click;
        loop = Within(practice.loop);
        if (loop) feed.KeepLoop(std::pair{loop->start, loop->end});
        MoveTo(loop ? loop->start : 0);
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
            if (AtSeam()) NextPass();
            int64_t chunk = asked - given;
            if (gainTarget == 0) chunk = std::min(chunk, FramesToSilence());
            if (passLeft > 0) chunk = std::min(chunk, passLeft);
            if (click) chunk = std::min(chunk, FramesToClick());
            const int64_t made = RenderChunk(samples.data() + given * channels, chunk);
            given += made;
            if (passLeft > 0) passLeft -= made;
        }
        if ((stopping && Silenced()) || (render->done() && tailLeft == 0 && !loop)) {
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

    // `count` frames from the render, shaped: crossfaded from the render switched from, the
    // click mixed in, faded in and out, and where the song stops (its end, a gap) the last frame
    // dying away. Fewer where a pass of the loop ends: as many as it had.
    int64_t RenderChunk(float* out, int64_t count) {
        const int channels = feed.info().channels;
        const int64_t made = render->Render(out, count);
        if (fading) Crossfade(out, made);
        clickSound.MixInto(out, made, channels);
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
            if (AtSeam()) return k;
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
        return count;
    }

    // The loop, where it lies within the song; one too short to go round is none.
    std::optional<Passage> Within(std::optional<Passage> asked) const {
        if (!asked) return {};
        const Passage within{std::clamp<int64_t>(asked->start, 0, feed.end()),
                             std::clamp<int64_t>(asked->end, 0, feed.end())};
        if (within.frames() < std::max(1, feed.info().samplerate / kShortestLoopPerSecond))
            return {};
        return within;
    }

    // Whether the render has played a pass of the loop (or from beyond it, the song) to its end.
    bool AtSeam() const {
        if (!loop || stopping || seekTo) return false;
        return passLeft == 0 || render->done();
    }

    // Round again from the loop's start, at the tempo the trainer has reached: with the pitch
    // following, the first frame of the passage follows the last; kept, the two are crossfaded.
    void NextPass() {
        ++passes;
        if (steps) {
            const double next = steps->TempoAfter(passes, targetTempo, sourceTempo);
            if (next != targetTempo) {
                targetTempo = next;
                q = QOf(sourceTempo, targetTempo);
                changed = true;
            }
        }
        sink.PassBegun(passes, targetTempo);
        feed.Round();
        if (pitch == PlayedPitch::kKept && heard) {
            fading = std::move(render);
            render = RenderFrom(loop->start);
            faded = 0;
            crossfadeFrames = seamFrames;
        } else {
            fading.reset();
            render = RenderFrom(loop->start);
        }
        passLeft = PassFramesFrom(loop->start);
        FindNextClick();
    }

    // With the pitch kept, the frames the render gives from `frame` to the loop's end at the
    // tempo; -1 where the render ends the pass itself (the pitch following, or beyond the loop).
    int64_t PassFramesFrom(int64_t frame) const {
        if (!loop || pitch != PlayedPitch::kKept || frame >= loop->end) return -1;
        return std::max<int64_t>(1, std::llround(static_cast<double>(loop->end - frame) / (q + 1)));
    }

    void FindNextClick() {
        if (!click) return;
        const int64_t at = render->position();
        nextClick = static_cast<std::size_t>(
            std::lower_bound(click->frames.begin(), click->frames.end(), at) -
            click->frames.begin());
    }

    // The frames until the render reaches the next beat; a click due starts now.
    int64_t FramesToClick() {
        const int64_t at = render->position();
        while (nextClick < click->frames.size() && click->frames[nextClick] <= at) {
            clickSound.Start(click->Accented(nextClick));
            ++nextClick;
        }
        if (nextClick >= click->frames.size()) return std::numeric_limits<int64_t>::max();
        const auto ahead = static_cast<double>(click->frames[nextClick] - at);
        return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(ahead / (q + 1))));
    }

    void SetLoop(std::optional<Passage> asked) {
        loop = Within(asked);
        passes = 0;
        feed.KeepLoop(loop ? std::optional{std::pair{loop->start, loop->end}} : std::nullopt);
        if (ended || stopping) return;
        const int64_t at = seekTo.value_or(render->position());
        if (loop && (at < loop->start || at >= loop->end)) return SeekTo(loop->start);
        SwitchRender();  // to the loop's end, or the song's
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

    // The renderer of the pitch mode, from source frame `frame` on: to the loop's end where it
    // plays within the loop.
    std::unique_ptr<FrameRender> RenderFrom(int64_t frame) {
        if (pitch == PlayedPitch::kFollowsTempo) {
            const bool inLoop = loop && frame < loop->end;
            return std::make_unique<SpeedRender>(feed, q, frame,
                                                 inLoop ? std::optional{loop->end} : std::nullopt);
        }
        return std::make_unique<KeptPitchRender>(feed, q, frame);
    }

    // Goes on from `frame`, fading in if anything was heard before.
    void MoveTo(int64_t frame) {
        feed.Seek(frame);
        render = RenderFrom(frame);
        passLeft = PassFramesFrom(frame);
        fading.reset();
        seekTo.reset();
        if (heard) gain = 0;
        gainTarget = 1;
        FindNextClick();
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
        const int64_t at = render->position();
        passLeft = PassFramesFrom(at);
        if (!heard) {
            render = RenderFrom(at);
            return;
        }
        fading = std::move(render);
        render = RenderFrom(at);
        faded = 0;
        crossfadeFrames = switchFrames;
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
    double sourceTempo, targetTempo;
    double q;
    PlaybackSink& sink;
    std::unique_ptr<FrameRender> render;
    std::unique_ptr<FrameRender> fading;  // the render switched from, while it fades out
    int64_t faded = 0, crossfadeFrames = 441;
    int64_t switchFrames = 441, seamFrames = 176;  // crossfades of a switch and of a loop's seam
    std::optional<Passage> loop;
    std::optional<SpeedSteps> steps;
    int64_t passes = 0;     // of the loop, since it was set or the song began
    int64_t passLeft = -1;  // of the pass, where the render does not end it itself
    std::optional<ClickBeats> click;
    std::size_t nextClick = 0;
    ClickSound clickSound;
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
    playing_ = std::make_unique<Playing>(path, sourceTempo, targetTempo, pitch, practice_, sink_);
}

void Player::SetTempi(double sourceTempo, double targetTempo) {
    if (!playing_) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->sourceTempo = sourceTempo;
    playing_->targetTempo = targetTempo;
    const double q = QOf(sourceTempo, targetTempo);
    if (q == playing_->q) return;
    playing_->q = q;
    playing_->changed = true;
    if (playing_->fading) {  // a switch under way goes on to the new tempi
        playing_->render->SetQ(q);
        playing_->fading->SetQ(q);
        playing_->passLeft = playing_->PassFramesFrom(playing_->render->position());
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
    stoppedFigures_ = figures();
    playing_.reset();
}

void Player::SetLoop(std::optional<Passage> loop) {
    practice_.loop = loop;
    if (!playing_) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->SetLoop(loop);
}

void Player::SetSpeedSteps(std::optional<SpeedSteps> steps) {
    practice_.steps = steps;
    if (!playing_) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->steps = steps;
}

void Player::SetClick(std::optional<ClickBeats> click) {
    practice_.click = std::move(click);
    if (!playing_) return;
    const PulseOutput::Lock lock(*playing_->output);
    playing_->click = practice_.click;
    playing_->FindNextClick();
}

bool Player::playing() const { return playing_ && playing_->running; }

int64_t Player::frames() const { return playing_ ? playing_->feed.end() : 0; }

int Player::rate() const { return playing_ ? playing_->format.rate : 0; }

PlaybackFigures Player::figures() const {
    if (!playing_) return stoppedFigures_;
    const PulseOutput::Lock lock(*playing_->output);
    return {playing_->output->firstWrite(), playing_->changeRendered,
            playing_->output->LatencyMicroseconds(), playing_->output->underruns()};
}
