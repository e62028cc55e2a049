/*
 * Draws a song across the widget's width and turns mouse gestures on it into a seek or a loop. The
 * setters replace one piece of state and ask for a repaint where the picture changes; paintEvent
 * then draws it back to front, from loop to play head. FrameAt and XOf convert between pixels and
 * frames through length_, so the mouse does nothing until a length is set. Press, move and release
 * share pressedAt_, dragging_ and dragged_. A finished gesture goes out through the callbacks
 * alone: loop_ and playHead_ stay as they are until the owner sets them.
 */
#include "app/SongOverview.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// A press that moves less than this is a click.
constexpr int kDragPixels = 3;

const QColor kBackground(255, 255, 255);
const QColor kWave(40, 70, 140);
const QColor kMiddle(200, 205, 215);
const QColor kLoop(200, 222, 255);
const QColor kBeat(150, 150, 150);
const QColor kHead(210, 30, 30);

}  // namespace

SongOverview::SongOverview(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    setCursor(Qt::IBeamCursor);
}

void SongOverview::SetSong(SongLength length) {
    length_ = length;
    summary_.reset();
    beats_.clear();
    loop_.reset();
    playHead_.reset();
    dragged_.reset();
    update();
}

void SongOverview::SetSummary(std::shared_ptr<const PeakSummary> summary) {
    summary_ = std::move(summary);
    // The summary's own length replaces the one given to SetSong; an empty or null summary leaves
    // that length standing.
    if (summary_ && summary_->frames > 0) length_ = {summary_->frames, summary_->rate};
    update();
}

void SongOverview::SetBeats(std::vector<int64_t> beats) {
    beats_ = std::move(beats);
    update();
}

void SongOverview::SetLoop(std::optional<Passage> loop) {
    loop_ = loop;
    update();
}

void SongOverview::SetPlayHead(std::optional<int64_t> frame) {
    // With 10,000,000 frames over 1000 pixels, one column covers 10,000 frames, so a step inside a
    // column is stored but not painted.
    if (frame && playHead_ && XOf(*frame) == XOf(*playHead_)) {
        playHead_ = frame;
        return;  // nothing to draw anew
    }
    playHead_ = frame;
    update();
}

// Clamping x lets a drag that leaves the widget end at the song's start or end. Multiplying before
// dividing keeps the fraction: x 200 of 800 in 8,000,000 frames gives 2,000,000.
int64_t SongOverview::FrameAt(int x) const {
    if (width() <= 0) return 0;
    const int64_t frame = length_.frames * std::clamp(x, 0, width()) / width();
    return std::clamp<int64_t>(frame, 0, length_.frames);
}

int SongOverview::XOf(int64_t frame) const {
    // An empty song would divide by zero. The song's last frame position, length_.frames, maps to
    // width(), one past the last column.
    if (length_.frames <= 0) return 0;
    return static_cast<int>(frame * width() / length_.frames);
}

int64_t SongOverview::Snapped(int64_t frame) const {
    // A single beat has no neighbour to give a beat's length, so nothing snaps.
    if (beats_.size() < 2) return frame;
    const auto after = std::lower_bound(beats_.begin(), beats_.end(), frame);
    const auto nearest = [&] {
        if (after == beats_.begin()) return after;
        if (after == beats_.end()) return after - 1;
        return frame - *(after - 1) <= *after - frame ? after - 1 : after;
    }();
    // The beat's length where it is: to the next beat, or from the one before at the end.
    const int64_t beat =
        nearest + 1 != beats_.end() ? *(nearest + 1) - *nearest : *nearest - *(nearest - 1);
    // Beats at 0, 1000 and 2000: frame 1120 is 120 away, 960 <= 1000, and becomes 1000; frame 1130
    // gives 1040 and stays.
    return std::abs(*nearest - frame) * 8 <= beat ? *nearest : frame;
}

std::optional<Passage> SongOverview::Dragged(int x, bool snap) const {
    if (!pressedAt_) return std::nullopt;
    int64_t from = FrameAt(std::min(*pressedAt_, x));
    int64_t to = FrameAt(std::max(*pressedAt_, x));
    if (snap) {
        from = Snapped(from);
        to = Snapped(to);
    }
    // Both ends can snap to the same beat, as 950 and 1100 do with beats 1000 apart; that is no
    // loop.
    if (to <= from) return std::nullopt;
    return Passage{from, to};
}

void SongOverview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || length_.frames <= 0) return;
    pressedAt_ = static_cast<int>(event->position().x());
    dragging_ = false;
}

void SongOverview::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return;
    const int x = static_cast<int>(event->position().x());
    // Once set, this holds until the release, so coming back to the press's place does not make it
    // a click again.
    if (std::abs(x - *pressedAt_) >= kDragPixels) dragging_ = true;
    if (!dragging_) return;
    dragged_ = Dragged(x, !(event->modifiers() & Qt::ShiftModifier));
    update();
}

void SongOverview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    const int x = static_cast<int>(event->position().x());
    if (std::abs(x - *pressedAt_) >= kDragPixels) dragging_ = true;
    const std::optional<Passage> loop =
        dragging_ ? Dragged(x, !(event->modifiers() & Qt::ShiftModifier)) : std::nullopt;
    const bool dragged = dragging_;
    // The gesture is cleared before a callback runs, so a callback that changes this widget finds
    // no drag going on. A drag that gave no passage calls neither callback.
    pressedAt_.reset();
    dragging_ = false;
    dragged_.reset();
    update();
    if (!dragged) {
        if (seek_) seek_(FrameAt(x));
    } else if (loop && chosen_) {
        chosen_(*loop);
    }
}

void SongOverview::PaintChannel(QPainter& painter, int channel, int top, int height) const {
    const int middle = top + height / 2;
    painter.setPen(kMiddle);
    painter.drawLine(0, middle, width() - 1, middle);
    if (!summary_ || summary_->columns <= 0) return;
    const PeakSummary& s = *summary_;
    const int reach = std::max(1, height / 2 - 1);
    painter.setPen(kWave);
    for (int x = 0; x < width(); ++x) {
        // The summary's columns under this pixel column.
        const int first = static_cast<int>(int64_t{x} * s.columns / width());
        // At least one summary column, even when the widget has more pixels than the summary has
        // columns: 500 columns over 1000 pixels give x = 0 the range 0 to 0 without this.
        const int last =
            std::max(first + 1, static_cast<int>(int64_t{x + 1} * s.columns / width()));
        // Starts inverted, so a pixel column without any data stays recognisable by low > high.
        float low = 1, high = -1;
        for (int c = first; c < std::min(last, s.columns); ++c) {
            const auto k = static_cast<std::size_t>(c * s.channels + channel);
            low = std::min(low, s.low[k]);
            high = std::max(high, s.high[k]);
        }
        if (low > high) continue;  // not reached
        const int y1 =
            middle - static_cast<int>(std::lround(std::clamp(high, -1.0f, 1.0f) * reach));
        const int y2 = middle - static_cast<int>(std::lround(std::clamp(low, -1.0f, 1.0f) * reach));
        painter.drawLine(x, y1, x, y2);
    }
}

void SongOverview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    // While a drag has a passage it hides the set loop; otherwise the set loop shows.
    if (const std::optional<Passage> loop = dragged_ ? dragged_ : loop_) {
        const int from = XOf(loop->start);
        painter.fillRect(from, 0, std::max(1, XOf(loop->end) - from), height(), kLoop);
    }
    const int channels = summary_ ? std::max(1, summary_->channels) : 1;
    for (int c = 0; c < channels; ++c)
        PaintChannel(painter, c, c * height() / channels, height() / channels);
    painter.setPen(kBeat);
    for (const int64_t beat : beats_) {
        const int x = XOf(beat);
        painter.drawLine(x, 0, x, 3);
        painter.drawLine(x, height() - 4, x, height() - 1);
    }
    if (playHead_) {
        painter.setPen(kHead);
        const int x = XOf(*playHead_);
        painter.drawLine(x, 0, x, height() - 1);
    }
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, width() - 1, height() - 1);
}
