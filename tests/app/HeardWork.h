// The window's work as it is, with an eye on the player it makes the window: whether the sound
// server ran out of frames while it played (Player.h's figures), for a test that judges what was
// heard. What plays and when is the window's.
#pragma once

#include <cstdint>
#include <memory>

#include "app/DirectAudioWork.h"
#include "playback/Player.h"

class HeardWork : public DirectAudioWork {
public:
    std::unique_ptr<SongPlayer> MakePlayer(PlaybackSink& sink) const override {
        auto player = std::make_unique<Player>(sink);
        player_ = player.get();
        return player;
    }

    // On the window's thread, while the window lives: how often the server ran out of frames
    // while the song played, or else the one stopped last, its fade heard.
    int64_t Underruns() const { return player_ ? player_->figures().underruns : 0; }

private:
    mutable const Player* player_ = nullptr;  // the window's own, made at its first "Anhören"
};
