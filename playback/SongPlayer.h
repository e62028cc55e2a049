// What a window asks of a player (Player.h): its operations as an interface, so that the window
// can hold a player made in the audio module without linking the sound libraries itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "playback/ClickTrack.h"
#include "soundfile/Passage.h"
#include "playback/SpeedSteps.h"

enum class PlayedPitch { kFollowsTempo, kKept };

class SongPlayer {
public:
    virtual ~SongPlayer() = default;

    // Plays `path` from its start; what played stops first. Raises the converter's errors for a
    // source that cannot be read; the sound server is reached afterwards, without waiting for it,
    // and one that does not take the stream within two seconds reaches the sink's Failed
    // (AudioOutputUnavailable's message). Until then it counts as playing.
    virtual void Play(const std::string& path, double sourceTempo, double targetTempo,
                      PlayedPitch pitch) = 0;
    virtual void SetTempi(double sourceTempo, double targetTempo) = 0;
    virtual void SetPitch(PlayedPitch pitch) = 0;
    // Goes on from source frame `frame`, what played faded out and the new place faded in.
    virtual void Seek(int64_t frame) = 0;
    // Fades out what plays and returns once it has been heard (at most about half a second);
    // nothing is held afterwards.
    virtual void Stop() = 0;

    // What follows is kept from one song to the next, and may change while one plays.
    // The loop: while set, the song plays from its start to its end and round again (the song's
    // end, reached from beyond the loop, goes round too); a song that plays outside it goes to
    // its start, as does the next Play. With the pitch following, each pass is the frames the
    // converter writes of the passage alone; with the pitch kept, each lasts the passage's time
    // at the tempo, its seam crossfaded. None, or one shorter than 50 ms: the song plays on.
    virtual void SetLoop(std::optional<Passage> loop) { (void)loop; }
    // On a loop, the speed trainer: the new tempo is heard from the start of the pass it is due
    // for, which reaches the sink's PassBegun with it. None: the tempo stays.
    virtual void SetSpeedSteps(std::optional<SpeedSteps> steps) { (void)steps; }
    // A click on these beats of the source, mixed into what plays. None: no click.
    virtual void SetClick(std::optional<ClickBeats> click) { (void)click; }

    // Whether a song plays: not after Stop, the song's end or a failure.
    virtual bool playing() const = 0;
    // The source's frames and rate while one is open, else 0.
    virtual int64_t frames() const = 0;
    virtual int rate() const = 0;
};
