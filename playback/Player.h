// Plays a source through the desktop's sound server as its copy will sound: at the speed of
// sourceTempo -> targetTempo, the pitch following (the converter's frames, sample for sample) or
// kept (Rubber Band in real time), each channel on its speaker. Tempi, pitch mode and position
// change while it plays and are heard within about 50 ms, crossfaded or faded out and in, as a
// stop and the song's end fade: no step is heard. A loop, its speed trainer and a click are played
// as SongPlayer says. It reads the source on a thread of its own and
// never writes a file. Position, the song's end and failures reach the sink from the player's
// threads; what to play and when is the caller's, who calls from one thread (the operations are
// SongPlayer's).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "playback/PlaybackSink.h"
#include "playback/SongPlayer.h"

// How the output fares, for the benchmark: when the first frames were written, when the first
// frames after the last change of tempi or mode were made, the latency the server reports and
// how often it ran out of frames.
struct PlaybackFigures {
    std::chrono::steady_clock::time_point firstWrite, changeRendered;
    int64_t latencyMicroseconds = -1;
    int64_t underruns = 0;
};

class Player : public SongPlayer {
public:
    explicit Player(PlaybackSink& sink);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void Play(const std::string& path, double sourceTempo, double targetTempo,
              PlayedPitch pitch) override;
    void SetTempi(double sourceTempo, double targetTempo) override;
    void SetPitch(PlayedPitch pitch) override;
    void Seek(int64_t frame) override;
    void Stop() override;
    void SetLoop(std::optional<Passage> loop) override;
    void SetSpeedSteps(std::optional<SpeedSteps> steps) override;
    void SetClick(std::optional<ClickBeats> click) override;
    bool playing() const override;
    int64_t frames() const override;
    int rate() const override;

    // Of the song open; after a stop, of the song stopped, its fade heard (so that what was heard
    // up to the stop can be told from a run dry); none before the first.
    PlaybackFigures figures() const;

    // What is kept from one song to the next.
    struct Practice {
        std::optional<Passage> loop;
        std::optional<SpeedSteps> steps;
        std::optional<ClickBeats> click;
    };

private:
    struct Playing;
    PlaybackSink& sink_;
    Practice practice_;
    std::unique_ptr<Playing> playing_;
    PlaybackFigures stoppedFigures_;
};
