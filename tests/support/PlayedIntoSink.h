// A sound file played into the test's own sound server (PulseServer.h) with paplay, as another
// program would play it there: from the making, once the server plays it, until the end of the
// file or of the object.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/PulseServer.h"

class PlayedIntoSink {
public:
    explicit PlayedIntoSink(const std::string& wav) {
        player_ = fork();
        if (player_ == 0) {
            execlp("paplay", "paplay", "-d", PulseServer::kSink, wav.c_str(), nullptr);
            _exit(127);
        }
        while (RunProgram("/usr/bin/pactl", {"list", "short", "sink-inputs"}).out.empty())
            if (waitpid(player_, nullptr, WNOHANG) != 0) {
                player_ = -1;
                return;
            }
    }
    ~PlayedIntoSink() {
        if (player_ <= 0) return;
        kill(player_, SIGTERM);
        waitpid(player_, nullptr, 0);
    }
    PlayedIntoSink(const PlayedIntoSink&) = delete;
    PlayedIntoSink& operator=(const PlayedIntoSink&) = delete;

    // Whether paplay was heard playing (not whether it still does).
    bool playing() const { return player_ > 0; }

private:
    pid_t player_ = -1;
};
