// Paints the tempo history onto a canvas: grey scale lines with labels at the whole tempi of the
// display range, black dots and lines for the measured tempi, blue ones for the running average,
// newest at the right. Keeps no state; reads the meter at every paint.
#pragma once

class Canvas;
class TapMeter;

class HistoryGraph {
public:
    explicit HistoryGraph(const TapMeter& meter) : meter_(meter) {}

    // The canvas's brush is the box's colour; width and height are the box's.
    void Paint(Canvas& canvas, int width, int height) const;

private:
    const TapMeter& meter_;
};
