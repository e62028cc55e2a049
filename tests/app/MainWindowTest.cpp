/*
 * Drives the tempo meter's main window through real mouse clicks and checks what the user sees:
 * texts, geometry, focus, table cells and the painted graph. Time comes from the fixture's
 * settable clock, so tapped tempi are exact and no test waits. A fresh window is built for each
 * test, so clicks and sizes carry over only within one test, where the order of steps matters.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "tests/app/MainWindowFixture.h"

namespace {

const QColor kButtonFace(240, 240, 240);

// Compares a grabbed picture exactly, so a single pixel of another colour, a drawn line or text
// alike, makes it not blank.
bool IsBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != kButtonFace) return false;
    return true;
}

TEST_F(MainWindowTest, StartsEmptyWithTheFocusOnBeat) {
    EXPECT_EQ(form.windowTitle(), "Tempolot");
    EXPECT_EQ(Status()->PanelText(0),
              QString::fromUtf8("Tempolot \xE2\x80\x93 Tap-Tempo und Tonrad"));
    EXPECT_EQ(Status()->PanelText(1), "");
    EXPECT_EQ(Status()->PanelText(2), "");
    EXPECT_FALSE(Table()->isVisible());
    EXPECT_FALSE(ShowNumbers()->isChecked());
    EXPECT_TRUE(IsBlank(Graph()->grab().toImage()));
    EXPECT_EQ(QApplication::focusWidget(), Beat());
    EXPECT_TRUE(Beat()->isDefault());
    EXPECT_EQ(Beat()->text(), "Beat");
    EXPECT_EQ(Reset()->text(), QString::fromUtf8("Zurücksetzen"));
    EXPECT_EQ(Tonrad()->text(), "Tonrad!");
    EXPECT_EQ(ShowNumbers()->text(), "Zahlen Anzeigen");
    EXPECT_EQ(Listen()->text(), QString::fromUtf8("Zuhören"));
    EXPECT_TRUE(Listen()->isCheckable());
    EXPECT_FALSE(Listen()->isChecked());
}

TEST_F(MainWindowTest, LayoutAtItsSizeAndAfterAResize) {
    // The outer size counts the window frame, the minimum size does not: 400 x 230 outside is 392
    // x 203 inside, 8 and 27 less.
    EXPECT_EQ(form.pos(), QPoint(94, 51));
    EXPECT_EQ(form.OuterWidth(), 400);
    EXPECT_EQ(form.OuterHeight(), 230);
    EXPECT_EQ(form.minimumSize(), QSize(392, 203));
    EXPECT_EQ(Panel()->geometry(), QRect(0, 0, 388, 114));
    EXPECT_EQ(Graph()->geometry(), QRect(1, 1, 386, 112));
    EXPECT_EQ(Status()->geometry(), QRect(0, 183, 392, 20));
    EXPECT_EQ(Reset()->geometry(), QRect(8, 121, 145, 25));
    EXPECT_EQ(Beat()->geometry(), QRect(327, 121, 57, 25));
    EXPECT_EQ(ShowNumbers()->geometry(), QRect(160, 121, 105, 25));
    EXPECT_EQ(Tonrad()->geometry(), QRect(272, 121, 49, 25));
    EXPECT_EQ(Listen()->geometry(), QRect(8, 151, 145, 25));
    EXPECT_EQ(Table()->geometry(), QRect(267, 0, 121, 114));
    EXPECT_EQ(Table()->columnWidth(0), 58);
    EXPECT_EQ(Table()->columnWidth(1), 58);
    EXPECT_EQ(Table()->rowHeight(19), 14);
    EXPECT_EQ(Status()->PanelRect(0).width(), 200);
    EXPECT_EQ(Status()->PanelRect(1).width(), 150);
    EXPECT_EQ(Status()->PanelRect(2), QRect(350, 0, 42, 20));

    // 200 wider and 70 higher: the panel and table grow by the 70 and the buttons move down by it.
    // Beat and the table also move right by 200, while Tonrad keeps its x; in the status bar the
    // first panel takes all the extra width (200 to 400).
    form.SetOuterSize(600, 300);
    EXPECT_EQ(Panel()->geometry(), QRect(0, 0, 588, 184));
    EXPECT_EQ(Graph()->geometry(), QRect(1, 1, 586, 182));
    EXPECT_EQ(Status()->geometry(), QRect(0, 253, 592, 20));
    EXPECT_EQ(Reset()->geometry(), QRect(8, 191, 145, 25));
    EXPECT_EQ(Beat()->geometry(), QRect(527, 191, 57, 25));
    EXPECT_EQ(Tonrad()->geometry(), QRect(272, 191, 49, 25));
    EXPECT_EQ(Listen()->geometry(), QRect(8, 221, 145, 25));
    EXPECT_EQ(Table()->geometry(), QRect(467, 0, 121, 184));
    EXPECT_EQ(Status()->PanelRect(0).width(), 400);
    EXPECT_EQ(Status()->PanelRect(2), QRect(550, 0, 42, 20));
    form.SetOuterSize(300, 100);  // the minimum holds
    EXPECT_EQ(form.OuterWidth(), 400);
    EXPECT_EQ(form.OuterHeight(), 230);
}

TEST_F(MainWindowTest, ShowNumbersShowsTheTableBesideTheGraph) {
    QTest::mouseClick(ShowNumbers(), Qt::LeftButton);
    // The 190 added to the height go to the panel area: the table is 114 + 190 = 304 high.
    EXPECT_EQ(form.OuterHeight(), 420);  // at once
    EXPECT_EQ(form.minimumSize().height() + Form::kFrameHeight, 420);
    EXPECT_EQ(Panel()->width(), 260);
    EXPECT_TRUE(Table()->isVisible());
    EXPECT_EQ(Table()->geometry(), QRect(267, 0, 121, 304));
    EXPECT_EQ(QApplication::focusWidget(), Beat());

    QTest::mouseClick(ShowNumbers(), Qt::LeftButton);
    EXPECT_EQ(Panel()->width(), 388);
    EXPECT_FALSE(Table()->isVisible());
    // Hiding the table only lowers the minimum again; the window shrinks when it is next resized,
    // and 250 is then accepted although it is below 420.
    EXPECT_EQ(form.OuterHeight(), 420);  // keeps its height
    EXPECT_EQ(form.minimumSize().height() + Form::kFrameHeight, 230);
    EXPECT_EQ(QApplication::focusWidget(), Beat());
    form.SetOuterSize(400, 250);
    EXPECT_EQ(form.OuterHeight(), 250);
}

TEST_F(MainWindowTest, MeasurementsFillTheStatusBarAndTheTable) {
    // Sixteen taps 500 ms apart make one measurement, 60000 / 500 = 120 BPM. The cells are filled
    // although the table is still hidden.
    Measure(1'000'000, 500);
    EXPECT_EQ(Status()->PanelText(1), "Durchschnitt: 120,000 BPM");
    EXPECT_EQ(Status()->PanelText(2), "4(4)");
    EXPECT_EQ(Table()->Cell(0, 19), "120,000");
    EXPECT_EQ(Table()->Cell(1, 19), "120,000");
    Measure(2'000'000, 480);
    // The newest measurement stands in the last row and the older one has moved up. Column 0 holds
    // the tempo (60000 / 480 = 125), column 1 the average so far, (120 + 125) / 2 = 122.5.
    EXPECT_EQ(Table()->Cell(0, 18), "120,000");
    EXPECT_EQ(Table()->Cell(0, 19), "125,000");
    EXPECT_EQ(Table()->Cell(1, 19), "122,500");
    EXPECT_EQ(Status()->PanelText(1), "Durchschnitt: 122,500 BPM");
    EXPECT_FALSE(IsBlank(Graph()->grab().toImage()));
    // The sixteen are complete, so one more tap begins a new count.
    QTest::mouseClick(Beat(), Qt::LeftButton);
    EXPECT_EQ(Status()->PanelText(2), "1(1)");
}

TEST_F(MainWindowTest, ResetClearsTextsTableAndGraph) {
    Measure(1'000'000, 500);
    Measure(2'000'000, 480);
    QTest::mouseClick(ShowNumbers(), Qt::LeftButton);
    QTest::mouseClick(Reset(), Qt::LeftButton);
    EXPECT_EQ(Status()->PanelText(1), "");
    EXPECT_EQ(Status()->PanelText(2), "");
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 2; ++col) EXPECT_EQ(Table()->Cell(col, row), "") << row;
    EXPECT_TRUE(IsBlank(Graph()->grab().toImage()));
    EXPECT_EQ(QApplication::focusWidget(), Beat());
    // Reset empties the display, not this value. 122.5 has an exact binary form, so plain equality
    // works.
    EXPECT_EQ(form.meter().average(), 122.5);  // kept until the next measurement
}

}  // namespace
