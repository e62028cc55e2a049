// The song to look at: its waveform over the widget's width (each channel's lowest and highest
// per pixel column from the song's peak summary, left above right), the beats as ticks once they
// are known, the loop as a shaded span and the play head. Times are linear in x over the width,
// the whole song. A click tells where to seek; a press, a drag and a release choose a loop from
// the press's time to the release's, its ends on the nearest beat within an eighth of a beat where
// beats are known (not with Shift). What is played, looped and drawn is its owner's to say.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "soundfile/Passage.h"
#include "soundfile/PeakSummary.h"
#include "soundfile/SongLength.h"

class SongOverview : public QWidget {
    Q_OBJECT

public:
    explicit SongOverview(QWidget* parent = nullptr);

    // A song of that length, nothing of it known yet: no waveform, beats, loop or play head.
    void SetSong(SongLength length);
    void SetSummary(std::shared_ptr<const PeakSummary> summary);
    // Source frames, rising.
    void SetBeats(std::vector<int64_t> beats);
    void SetLoop(std::optional<Passage> loop);
    void SetPlayHead(std::optional<int64_t> frame);

    const std::vector<int64_t>& beats() const { return beats_; }
    bool HasSummary() const { return summary_ != nullptr; }
    const PeakSummary* summary() const { return summary_.get(); }
    // The nearest beat within an eighth of a beat of `frame`, else `frame`.
    int64_t Snapped(int64_t frame) const;
    int64_t FrameAt(int x) const;

    void OnSeek(std::function<void(int64_t frame)> seek) { seek_ = std::move(seek); }
    void OnLoopChosen(std::function<void(Passage loop)> chosen) { chosen_ = std::move(chosen); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int XOf(int64_t frame) const;
    std::optional<Passage> Dragged(int x, bool snap) const;
    void PaintChannel(QPainter& painter, int channel, int top, int height) const;

    SongLength length_;
    std::shared_ptr<const PeakSummary> summary_;
    std::vector<int64_t> beats_;
    std::optional<Passage> loop_;
    std::optional<int64_t> playHead_;
    std::optional<int> pressedAt_;  // x of a press not yet released
    bool dragging_ = false;
    std::optional<Passage> dragged_;  // the loop being drawn
    std::function<void(int64_t)> seek_;
    std::function<void(Passage)> chosen_;
};
