// What tempolot-convert shows while it works, on standard error, and the result lines it prints
// on standard output. On a terminal: a bar per file being worked on (name, percentage, time gone
// and left), redrawn in place below the lines of finished files, errors and results, and
// cleared when done; the lines above the bars are never written over, so that what scrolls away
// can be scrolled back to. No more bars than the terminal has rows for. Elsewhere, and with
// --quiet, no bar; without --quiet one line per finished file. Errors always. Safe to use from
// several threads.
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
    // Result lines, each ending in a newline, on `results` (standard output, which may be the
    // same terminal): the bars go out of their way first.
    void Print(std::FILE* results, const std::string& lines);
    // The system's reason (errno) why the first Print failed, 0 while none has.
    int PrintFailure();

    // Draws the bars again where they changed (at most about ten times a second on its own).
    void Redraw();

private:
    void Erase();  // the bars drawn, so that a line can take their place
    void Draw();
    std::string BarLine(const Bar& bar, int width) const;

    std::FILE* const out_;
    const bool bars_;
    const bool quiet_;
    std::mutex mutex_;
    std::list<Bar> active_;
    int drawnLines_ = 0;
    Clock::time_point lastDrawn_{};
    int printFailure_ = 0;
};
