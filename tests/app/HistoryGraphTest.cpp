#include <gtest/gtest.h>

#include <QImage>

#include "app/HistoryGraph.h"
#include "meter/TapMeter.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/WindowsLook.h"
#include "tests/support/DecimalSeparatorScope.h"

namespace {

const QColor kBackground(240, 240, 240);
const QColor kGrey(150, 150, 150);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);

// A meter without a window, fed with measurements of given beat intervals.
class Meter : public TapMeterOwner {
public:
    Meter() { meter.Initialize(); }
    void MeasureInterval(int32_t interval) {
        now += 100'000;  // a pause: only the 15 intervals count
        for (int i = 0; i < 16; ++i, now += interval) meter.Tap();
    }
    int32_t Milliseconds() override { return now; }
    void SetStatusText(int, const std::string&) override {}
    std::string CellText(int, int) override { return ""; }
    void SetCellText(int, int, const std::string&) override {}
    void RepaintGraph() override {}

    int32_t now = 0;
    TapMeter meter{*this};
};

class HistoryGraphTest : public testing::Test {
protected:
    QImage Paint(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);  // anything the painter leaves would show
        Canvas canvas(image, width, height, kBackground, LayoutFont("MS Sans Serif", -11));
        HistoryGraph(source.meter).Paint(canvas, width, height);
        return image;
    }
    // How many pixels of row y, from x = from to x = to - 1, have the colour.
    static int CountInRow(const QImage& image, int y, int from, int to, const QColor& colour) {
        int count = 0;
        for (int x = from; x < to; ++x) count += image.pixelColor(x, y) == colour;
        return count;
    }

    DecimalSeparatorScope comma{","};
    Meter source;
};

TEST_F(HistoryGraphTest, EmptyRangeShowsOnlyTheBackground) {
    const QImage image = Paint(386, 112);
    EXPECT_EQ(CountInRow(image, 0, 0, 386, kBackground), 386);
    for (int y = 0; y < 112; ++y) ASSERT_EQ(CountInRow(image, y, 0, 386, kBackground), 386) << y;
}

TEST_F(HistoryGraphTest, OneMeasurementDrawsTwoScaleLines) {
    source.MeasureInterval(500);  // 120 BPM: range (119, 121)
    const QImage image = Paint(386, 112);
    // v = 120 at y = 56, v = 121 on the top row; no line for v = 119 at the bottom.
    EXPECT_GT(CountInRow(image, 56, 200, 386, kGrey), 170);
    EXPECT_GT(CountInRow(image, 0, 200, 386, kGrey), 180);
    EXPECT_EQ(CountInRow(image, 111, 0, 386, kGrey), 0);
    // Both dots of the newest slot sit on the 120 line, black over blue.
    EXPECT_EQ(image.pixelColor(376, 56), kBlack);
    // The labels start at (2, y + 5), on boxes of the background colour.
    EXPECT_LT(CountInRow(image, 61 + 4, 2, 60, kBackground), 58);  // ink of the text
    EXPECT_EQ(image.pixelColor(1, 65), kBackground);
    EXPECT_EQ(CountInRow(image, 60, 2, 60, kGrey), 0);  // the row above the label stays clear
}

TEST_F(HistoryGraphTest, TwoMeasurementsAtTheLayoutSize) {
    source.MeasureInterval(500);  // 120
    source.MeasureInterval(480);  // 125, average 122.5: range (119, 126)
    const QImage image = Paint(386, 112);
    const int lines[] = {96, 80, 64, 48, 32, 16, 0};  // v = 120 to 126
    for (int y : lines) EXPECT_GT(CountInRow(image, y, 150, 350, kGrey), 190) << y;
    EXPECT_EQ(image.pixelColor(356, 96), kBlack);  // slot 19: both dots
    EXPECT_EQ(image.pixelColor(376, 56), kBlue);   // slot 20: the average
    EXPECT_EQ(image.pixelColor(376, 16), kBlack);  // slot 20: the tempo
    // The lines between the slots: blue toward (376, 56), black toward (376, 16).
    EXPECT_EQ(image.pixelColor(366, 76), kBlue);
    EXPECT_EQ(image.pixelColor(366, 56), kBlack);
    EXPECT_EQ(image.pixelColor(375, 58), kBlue);
    // Label boxes hide the lower scale line drawn before them: v = 125's line at y = 16 runs
    // under the label of v = 126 at (2, 5).
    EXPECT_LT(CountInRow(image, 16, 2, 60, kGrey), 58);
    EXPECT_GT(CountInRow(image, 16, 2, 60, kBackground), 0);
    // Empty slots map below the box: nothing else is black or blue.
    int marks = 0;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 340; ++x)
            marks += image.pixelColor(x, y) == kBlack || image.pixelColor(x, y) == kBlue;
    EXPECT_EQ(marks, 0);
}

TEST_F(HistoryGraphTest, ScaleRowsRoundHalfToEven) {
    source.MeasureInterval(500);  // (119, 121): at H = 113, v = 120 is 56.5 rows up, rounded to 56
    const QImage image = Paint(386, 113);
    EXPECT_GT(CountInRow(image, 57, 200, 386, kGrey), 170);
    EXPECT_EQ(CountInRow(image, 56, 200, 370, kGrey), 0);
}

TEST_F(HistoryGraphTest, AWideRangeGetsALineForEveryWholeTempo) {
    source.MeasureInterval(60000 / 90);   // 90.0 BPM (666 ms: 90.09)
    source.MeasureInterval(60000 / 150);  // 150 BPM
    const QImage image = Paint(386, 600);
    const DisplayRange& range = source.meter.displayRange();
    int lines = 0;
    for (int y = 0; y < 600; ++y) lines += CountInRow(image, y, 200, 340, kGrey) > 130;
    EXPECT_EQ(lines, static_cast<int>(range.high) - static_cast<int>(range.low));
}

}  // namespace
