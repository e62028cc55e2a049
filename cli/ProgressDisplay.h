// What tempolot-convert shows while it works, on standard error. On a terminal: a bar per file
// being converted (name, percentage, time gone and left), redrawn in place, with the lines of
// finished files and errors above it. Elsewhere, and with --quiet, no bar; without --quiet one
// line per finished file. Errors always. Safe to use from several threads.
#pragma once

#include <chrono>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>

class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;

    struct Bar {
        std::string name;
        Clock::time_point start;
        int percent = 0;
    };

    ProgressDisplay(std::FILE* out, bool terminal, bool quiet);

    Bar* Begin(const std::string& name);
    void Update(Bar* bar, int percent);
    // Ends the bar; `line`, when not empty, stands for the file (unless quiet).
    void Finish(Bar* bar, const std::string& line);
    // An error or the summary: always shown.
    void Say(const std::string& line);

    // Draws the bars again where they changed (at most about ten times a second on its own).
    void Redraw();

private:
    void Erase();  // the bars drawn, so that a line can take their place
    void Draw();
    std::string BarLine(const Bar& bar) const;

    std::FILE* const out_;
    const bool bars_;
    const bool quiet_;
    std::mutex mutex_;
    std::list<Bar> active_;
    int drawnLines_ = 0;
    Clock::time_point lastDrawn_{};
};
