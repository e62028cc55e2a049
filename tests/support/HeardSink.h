// What a player's test hears of it besides the sound: the positions it reports, the passes of a
// loop with their tempi, its end and its failure, each waited for; and how long such a wait may
// last, and what a test says where the machine could not keep up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "playback/PlaybackSink.h"

// Only against a hang: what is waited for comes in well under a second on a machine at rest.
constexpr std::chrono::seconds kGuard{30};

// What is heard is checked sample for sample, for gaps and for its length only where the player
// kept up; a machine too busy to feed the server in real time makes a gap of silence that no
// player can prevent, and the test says so rather than pass or fail on it.
constexpr const char* kRanDry =
    "the machine did not keep up in real time (the server ran out of frames): what was heard is "
    "not checked";

class HeardSink : public PlaybackSink {
public:
    void Position(int64_t frame) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        positions.push_back(frame);
        changed_.notify_all();
    }
    void Ended() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended = true;
        changed_.notify_all();
    }
    void Failed(const std::string& message) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        failure = message;
        changed_.notify_all();
    }
    // Whether the player reached source frame `frame` within `most`.
    bool WaitForPosition(int64_t frame, std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, most,
                                 [&] { return !positions.empty() && positions.back() >= frame; });
    }
    void PassBegun(int64_t pass, double targetTempo) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        passes.emplace_back(pass, targetTempo);
        changed_.notify_all();
    }
    // Whether `count` passes of a loop began within `most`.
    bool WaitForPasses(std::size_t count, std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, most, [&] { return passes.size() >= count; });
    }
    // Whether the server played the loop's first `count` passes within `most`: the pass after
    // them has been made to its end too, whose last frames the server asks for only once it has
    // taken theirs (it holds about 50 ms), having told of every run dry among them before, so
    // that the output's underrun count then misses none.
    bool WaitForPassesPlayed(std::size_t count, std::chrono::milliseconds most) {
        return WaitForPasses(count + 1, most);
    }
    // Whether the song ended or playback failed within `most`.
    bool WaitForTheEnd(std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, most, [&] { return ended || !failure.empty(); });
    }

    std::vector<int64_t> positions;
    std::vector<std::pair<int64_t, double>> passes;
    bool ended = false;
    std::string failure;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};
