/*
 * Draws in layers, each over the one before: the cleared box, the scale lines with their labels,
 * two dots for every slot, then the lines between neighbouring slots. Mapping turns tempi and slot
 * numbers into pixels for one paint.
 */
#include "app/HistoryGraph.h"

#include <QColor>

#include "meter/TapMeter.h"
#include "meter/TempoText.h"
#include "platform/FloatingPoint.h"
#include "platform/qt/Canvas.h"

namespace {

const QColor kScaleColour(150, 150, 150);
const QColor kAverageColour(0, 0, 255);
const QColor kTempoColour(0, 0, 0);

// Keeps a reference to the range, so it must not outlive the paint it is made for.
class Mapping {
public:
    Mapping(const DisplayRange& range, int width, int height)
        : range_(range), width_(width), height_(height), shift_(width / 40) {}

    // y(v) = H - round((v - low) / (high - low) x H), in extended precision, half to even.
    int Y(double value) const {
        // For a range of 100 to 140 and a height of 200, 110 gives q = 0.25 and y = 200 - 50 =
        // 150. Low and high must differ, or this divides by zero.
        const Extended q = (static_cast<Extended>(value) - range_.low) /
                           (static_cast<Extended>(range_.high) - range_.low);
        return height_ - static_cast<int>(Round(q * height_));
    }
    // x(i) = ((W - 1) x i) div 20 - W div 40, for slot i from 1 to 20.
    int X(int slot) const { return (width_ - 1) * slot / 20 - shift_; }

private:
    const DisplayRange& range_;
    const int width_;
    const int height_;
    // At a width of 400 this is 10, which puts slot 1 at x = 9 and slot 20 at x = 389.
    const int shift_;
};

}  // namespace

void HistoryGraph::Paint(Canvas& canvas, int width, int height) const {
    canvas.FillRect(0, 0, width + 1, height + 1);
    const DisplayRange& range = meter_.displayRange();
    if (range.low == 0.0 && range.high == 1.0) return;

    const Mapping map(range, width, height);
    // The scale starts above low: 99.6 to 120.4 gives lines at 100 to 120, but a low of exactly
    // 100 starts at 101.
    for (int64_t v = Cut(range.low) + 1; v <= Cut(range.high); ++v) {
        const int y = map.Y(static_cast<double>(v));
        canvas.SetPenColor(kScaleColour);
        canvas.MoveTo(0, y);
        canvas.LineTo(width, y);
        canvas.SetFontColor(kScaleColour);
        canvas.TextOut(2, y + 5,
                       QString::fromStdString(TempoText(static_cast<double>(v)) + " BPM"));
    }
    const auto& history = meter_.history();
    for (int i = 1; i <= TapMeter::kHistorySize; ++i) {
        canvas.SetPixel(map.X(i), map.Y(history[i - 1].average), kAverageColour);
        canvas.SetPixel(map.X(i), map.Y(history[i - 1].tempo), kTempoColour);
    }
    for (int i = 1; i < TapMeter::kHistorySize; ++i) {
        // A slot without a tempo above 0 breaks both lines, the average's too.
        if (!(history[i - 1].tempo > 0 && history[i].tempo > 0)) continue;
        canvas.SetPenColor(kAverageColour);
        canvas.MoveTo(map.X(i), map.Y(history[i - 1].average));
        canvas.LineTo(map.X(i + 1), map.Y(history[i].average));
        canvas.SetPenColor(kTempoColour);
        canvas.MoveTo(map.X(i), map.Y(history[i - 1].tempo));
        canvas.LineTo(map.X(i + 1), map.Y(history[i].tempo));
    }
}
