/*
 * Draws through a QPainter clipped to the given size. MoveTo and LineTo share the pen position,
 * and a line leaves it at its end, so calls to LineTo chain. Lines and single pixels go through
 * Plot, while rectangles and text are painted directly.
 */
#include "platform/qt/Canvas.h"

#include <QFontMetrics>
#include <cstdlib>

Canvas::Canvas(QPaintDevice& device, int width, int height, const QColor& brush, const QFont& font)
    : painter_(&device), width_(width), height_(height), brush_(brush) {
    painter_.setClipRect(0, 0, width, height);
    painter_.setFont(font);
}

void Canvas::FillRect(int left, int top, int right, int bottom) {
    // A QRect made from two points includes both, hence the -1: 0 to 10 fills pixels 0 to 9.
    painter_.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), brush_);
}

void Canvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

// Bresenham's line from the pen position, without its end point.
void Canvas::LineTo(int x, int y) {
    const int dx = std::abs(x - penX_), sx = penX_ < x ? 1 : -1;
    const int dy = -std::abs(y - penY_), sy = penY_ < y ? 1 : -1;
    // From (0, 0) to (3, 1) error starts at 3 - 1 = 2 and the pixels are (0, 0), (1, 0) and (2,
    // 1).
    int error = dx + dy;
    int px = penX_, py = penY_;
    while (px != x || py != y) {
        Plot(px, py, pen_);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            px += sx;
        }
        if (twice <= dx) {
            error += dx;
            py += sy;
        }
    }
    MoveTo(x, y);
}

void Canvas::TextOut(int x, int y, const QString& text) {
    const QFontMetrics metrics(painter_.font());
    painter_.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), brush_);
    painter_.setPen(fontColour_);
    // drawText places the baseline, so adding the ascent puts the top of the text at y.
    painter_.drawText(x, y + metrics.ascent(), text);
}

void Canvas::SetPixel(int x, int y, const QColor& colour) { Plot(x, y, colour); }

void Canvas::Plot(int x, int y, const QColor& colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    painter_.fillRect(x, y, 1, 1, colour);
}
