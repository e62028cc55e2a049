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
    // A pass of the loop began, the `pass`th since it was set or the song was started (1 the
    // second), at `targetTempo`: the tempo the speed trainer has reached, or the one playing.
    virtual void PassBegun(int64_t pass, double targetTempo) { (void)pass, (void)targetTempo; }
    // Playback stopped for `message`: the sound server went away, the source could not be read.
    virtual void Failed(const std::string& message) { (void)message; }
};
