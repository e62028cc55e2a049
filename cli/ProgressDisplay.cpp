#include "cli/ProgressDisplay.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/EscapedField.h"
#include "platform/TimeGoneAndLeft.h"

namespace {

constexpr int kNarrowest = 40;  // the bars' layout; a narrower terminal gets them cut

winsize TerminalSize(std::FILE* out) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) != 0) size = {};
    if (size.ws_col == 0) size.ws_col = 80;
    if (size.ws_row == 0) size.ws_row = 24;
    return size;
}

// The first `bytes` bytes of `text` at most, never cut inside a UTF-8 character. A character
// takes at least as many bytes as columns, so that the text then fits in as many columns.
std::string CutTo(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    text.resize(bytes);
    return text;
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

void ProgressDisplay::Print(std::FILE* results, const std::string& lines) {
    std::lock_guard lock(mutex_);
    Erase();
    std::fflush(out_);
    errno = 0;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), results) == lines.size() &&
                         std::fflush(results) == 0;
    if (!written && printFailure_ == 0) printFailure_ = errno != 0 ? errno : EIO;
    Draw();
}

int ProgressDisplay::PrintFailure() {
    std::lock_guard lock(mutex_);
    return printFailure_;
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
        const winsize size = TerminalSize(out_);
        // The bars and the row of the cursor below them stay on the screen, where the erasing
        // can reach them; those that do not fit are counted in a line of their own.
        const std::size_t rows = static_cast<std::size_t>(std::max(1, size.ws_row - 2));
        const std::size_t shown = active_.size() <= rows ? active_.size() : rows - 1;
        const std::size_t longest = static_cast<std::size_t>(size.ws_col - 1);
        int lines = 0;
        for (auto bar = active_.begin(); static_cast<std::size_t>(lines) < shown; ++bar, ++lines)
            std::fprintf(out_, "%s\n", CutTo(BarLine(*bar, size.ws_col), longest).c_str());
        if (shown < active_.size()) {
            const std::string more = "… und " + std::to_string(active_.size() - shown) + " weitere";
            std::fprintf(out_, "%s\n", CutTo(more, longest).c_str());
            ++lines;
        }
        drawnLines_ = lines;
        lastDrawn_ = Clock::now();
    }
    std::fflush(out_);
}

std::string ProgressDisplay::BarLine(const Bar& bar, int columns) const {
    using std::chrono::seconds;
    const auto gone = std::chrono::duration_cast<seconds>(Clock::now() - bar.start);
    const std::string times = TimeGoneAndLeft(gone, bar.percent);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d %%", bar.percent);
    const int width = std::max(kNarrowest, columns);
    const int nameWidth = std::max(10, width / 3);
    std::string name = EscapedField(bar.name);  // a newline in a name would break the bar in two
    if (name.size() > static_cast<std::size_t>(nameWidth)) {
        std::size_t from = name.size() - static_cast<std::size_t>(nameWidth) + 3;
        while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            ++from;  // not into the middle of a UTF-8 character
        name = "..." + name.substr(from);
    }
    name.resize(static_cast<std::size_t>(nameWidth), ' ');
    const int barWidth = std::max(5, width - nameWidth - static_cast<int>(times.size()) - 12);
    const int filled = barWidth * bar.percent / 100;
    return name + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] " + percent + " " +
           times;
}
