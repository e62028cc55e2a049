// Plays a source through the desktop's sound server as its copy will sound: at the speed of
// sourceTempo -> targetTempo, the pitch following (the converter's frames, sample for sample) or
// kept (Rubber Band in real time). Tempi, pitch mode and position change while it plays and are
// heard within about 50 ms. It reads the source on a thread of its own and never writes a file.
// Position, the song's end and failures reach the sink from the player's threads; what to play and
// when is the caller's, who calls from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "playback/PlaybackSink.h"

enum class PlayedPitch { kFollowsTempo, kKept };

class Player {
public:
    explicit Player(PlaybackSink& sink);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Plays `path` from its start; what played stops first. Raises the converter's errors for a
    // source that cannot be read, AudioOutputUnavailable where no sound server takes the stream.
    void Play(const std::string& path, double sourceTempo, double targetTempo, PlayedPitch pitch);
    void SetTempi(double sourceTempo, double targetTempo);
    void SetPitch(PlayedPitch pitch);
    // Goes on from source frame `frame`.
    void Seek(int64_t frame);
    // Silent at once; nothing is held afterwards.
    void Stop();

    // Whether a song plays: not after Stop, the song's end or a failure.
    bool playing() const;
    // The source's frames and rate while one is open, else 0.
    int64_t frames() const;
    int rate() const;

private:
    struct Playing;
    PlaybackSink& sink_;
    std::unique_ptr<Playing> playing_;
};
