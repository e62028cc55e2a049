/*
 * Keeps a block of bars as the last lines on the terminal, one for each file under way. Begin,
 * Finish and Say take the block away, make their change and draw it again, all under one mutex, so
 * messages scroll by above it. Update only stores the percentage, which shows at the next drawing.
 * Erase and Draw lock nothing themselves and rely on their callers holding the mutex.
 */
#include "cli/ProgressDisplay.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/TimeGoneAndLeft.h"

namespace {

int TerminalWidth(std::FILE* out) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
    return 80;
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out, bool terminal, bool quiet)
    : out_(out), bars_(terminal && !quiet), quiet_(quiet) {}

ProgressDisplay::Bar* ProgressDisplay::Begin(const std::string& name) {
    std::lock_guard lock(mutex_);
    Erase();
    active_.push_back({name, Clock::now(), 0});
    Draw();
    // The caller keeps this address until Finish, so the elements of active_ must not move when
    // others come or go.
    return &active_.back();
}

void ProgressDisplay::Update(Bar* bar, int percent) {
    std::lock_guard lock(mutex_);
    bar->percent = std::clamp(percent, 0, 100);
}

void ProgressDisplay::Finish(Bar* bar, const std::string& line) {
    std::lock_guard lock(mutex_);
    Erase();
    active_.remove_if([bar](const Bar& b) { return &b == bar; });
    if (!line.empty() && !quiet_) std::fprintf(out_, "%s\n", line.c_str());
    Draw();
}

void ProgressDisplay::Say(const std::string& line) {
    std::lock_guard lock(mutex_);
    Erase();
    // Printed even when quiet, unlike the line in Finish.
    std::fprintf(out_, "%s\n", line.c_str());
    Draw();
}

void ProgressDisplay::Redraw() {
    std::lock_guard lock(mutex_);
    if (Clock::now() - lastDrawn_ < std::chrono::milliseconds(100)) return;
    Erase();
    Draw();
}

void ProgressDisplay::Erase() {
    if (!bars_) return;
    // One line up, then clear it, for each bar drawn; this only fits while each bar takes a single
    // row.
    for (int i = 0; i < drawnLines_; ++i) std::fputs("\x1b[1A\x1b[2K", out_);
    drawnLines_ = 0;
}

void ProgressDisplay::Draw() {
    if (bars_) {
        for (const Bar& bar : active_) std::fprintf(out_, "%s\n", BarLine(bar).c_str());
        drawnLines_ = static_cast<int>(active_.size());
        lastDrawn_ = Clock::now();
    }
    std::fflush(out_);
}

std::string ProgressDisplay::BarLine(const Bar& bar) const {
    using std::chrono::seconds;
    const auto gone = std::chrono::duration_cast<seconds>(Clock::now() - bar.start);
    const std::string times = TimeGoneAndLeft(gone, bar.percent);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d %%", bar.percent);
    const int width = TerminalWidth(out_);
    const int nameWidth = std::max(10, width / 3);
    std::string name = bar.name;
    if (name.size() > static_cast<std::size_t>(nameWidth)) {
        // At width 80 a name gets 26 columns: of 40 bytes the last 23 stay, behind three dots.
        std::size_t from = name.size() - static_cast<std::size_t>(nameWidth) + 3;
        while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            ++from;  // not into the middle of a UTF-8 character
        name = "..." + name.substr(from);
    }
    name.resize(static_cast<std::size_t>(nameWidth), ' ');
    // Brackets, blanks and percentage take 10 columns, so 12 leaves two free at the edge.
    const int barWidth = std::max(5, width - nameWidth - static_cast<int>(times.size()) - 12);
    const int filled = barWidth * bar.percent / 100;
    return name + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] " + percent + " " +
           times;
}
