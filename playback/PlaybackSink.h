// What a player tells the one who started it while it plays: where it is, that the song ended,
// that it failed. Called on the player's own threads, never on the caller's: a window hands the
// news over to its thread itself. The sink only hears; it never calls back into the player.
#pragma once

#include <cstdint>
#include <string>

class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    // The source frame playing, about every 50 ms.
    virtual void Position(int64_t sourceFrame) = 0;
    // The song played to its end; the player stopped and stands at its start again.
    virtual void Ended() {}
    // Playback stopped for `message`: the sound server went away, the source could not be read.
    virtual void Failed(const std::string& message) { (void)message; }
};
