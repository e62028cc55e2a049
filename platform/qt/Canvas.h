// Drawing on a paint box the way the graph painters expect: fill a rectangle with the brush,
// lines from the pen position that leave out their end point, text on an opaque box of the
// brush colour, single pixels. Everything is clipped to the box.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>

class QPaintDevice;

class Canvas {
public:
    // Draws on device within (0, 0) to (width, height), with the given brush and font.
    Canvas(QPaintDevice& device, int width, int height, const QColor& brush, const QFont& font);

    void FillRect(int left, int top, int right, int bottom);  // right and bottom excluded
    void SetPenColor(const QColor& colour) { pen_ = colour; }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void SetFontColor(const QColor& colour) { fontColour_ = colour; }
    // Text with its top-left corner at (x, y).
    void TextOut(int x, int y, const QString& text);
    void SetPixel(int x, int y, const QColor& colour);

private:
    void Plot(int x, int y, const QColor& colour);

    QPainter painter_;
    const int width_;
    const int height_;
    const QColor brush_;
    QColor pen_ = Qt::black;
    QColor fontColour_ = Qt::black;
    int penX_ = 0;
    int penY_ = 0;
};
