/*
 * Draws on small images and reads single pixels back to fix the canvas's drawing rules: lines omit
 * their end point, nothing lands outside the given box, and text covers what lies under it. Each
 * canvas lives in an inner block, so that it is gone before the image is read.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/qt/Canvas.h"

namespace {

const QColor kBackground(240, 240, 240);
const QColor kPen(0, 0, 255);

class CanvasTest : public testing::Test {
protected:
    CanvasTest() { image.fill(Qt::white); }
    QColor At(int x, int y) const { return image.pixelColor(x, y); }
    QImage image{20, 20, QImage::Format_RGB32};
};

TEST_F(CanvasTest, LinesLeaveOutTheirEndPoint) {
    {
        Canvas canvas(image, 20, 20, kBackground, QFont());
        canvas.SetPenColor(kPen);
        canvas.MoveTo(2, 3);
        canvas.LineTo(10, 3);
        canvas.MoveTo(0, 5);
        canvas.LineTo(5, 10);
        canvas.LineTo(5, 15);  // goes on from the previous end
    }
    for (int x = 2; x < 10; ++x) EXPECT_EQ(At(x, 3), kPen) << x;
    EXPECT_EQ(At(10, 3), Qt::white);
    EXPECT_EQ(At(1, 3), Qt::white);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(At(i, 5 + i), kPen) << i;
    // The first line left this pixel out; the second draws it as its start, so joined lines have
    // no gap.
    EXPECT_EQ(At(5, 10), kPen);  // start of the second line
    EXPECT_EQ(At(5, 14), kPen);
    EXPECT_EQ(At(5, 15), Qt::white);
}

TEST_F(CanvasTest, ClipsToTheBox) {
    {
        // The box is half the image's width and height, so drawing past it would show in the
        // remaining pixels rather than be lost at the image's edge.
        Canvas canvas(image, 10, 10, kBackground, QFont());
        canvas.FillRect(0, 0, 11, 11);
        canvas.SetPenColor(kPen);
        canvas.MoveTo(-5, 4);
        canvas.LineTo(40, 4);
        canvas.SetPixel(-1, -1, kPen);
        canvas.SetPixel(10, 2, kPen);
    }
    for (int x = 0; x < 10; ++x) EXPECT_EQ(At(x, 4), kPen);
    for (int x = 10; x < 20; ++x) EXPECT_EQ(At(x, 4), Qt::white) << x;
    EXPECT_EQ(At(9, 9), kBackground);
    EXPECT_EQ(At(10, 10), Qt::white);
    EXPECT_EQ(At(10, 2), Qt::white);
}

TEST_F(CanvasTest, TextSitsOnAnOpaqueBoxOfTheBrushColour) {
    QImage wide(120, 30, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QFont font("Liberation Sans");
    font.setPixelSize(11);
    {
        Canvas canvas(wide, 120, 30, kBackground, font);
        canvas.SetPenColor(kPen);
        canvas.MoveTo(0, 8);
        canvas.LineTo(120, 8);
        canvas.SetFontColor(QColor(150, 150, 150));
        canvas.TextOut(2, 3, "120,000 BPM");
    }
    const QFontMetrics metrics(font);
    const int right = 2 + metrics.horizontalAdvance("120,000 BPM");
    int hidden = 0;
    // Counts the columns of row 8 where the pen colour is gone; a single column left uncovered
    // makes the sum too small.
    for (int x = 2; x < right; ++x) hidden += wide.pixelColor(x, 8) != kPen;
    EXPECT_EQ(hidden, right - 2);  // the box covers the line, text or background
    // The line must still show on both sides of the box.
    EXPECT_EQ(wide.pixelColor(right + 2, 8), kPen);
    EXPECT_EQ(wide.pixelColor(1, 8), kPen);
    int ink = 0;
    for (int y = 3; y < 3 + metrics.height(); ++y)
        for (int x = 2; x < right; ++x) ink += wide.pixelColor(x, y) != kBackground;
    EXPECT_GT(ink, 20);                           // the text itself is there
    EXPECT_EQ(wide.pixelColor(2, 2), Qt::white);  // nothing above the box
}

}  // namespace
