/*
 * Checks a window's geometry and modal loop in pixels: children follow the edges named in their
 * anchors or dock property as the form is resized, outer sizes count the window frame, and
 * ShowModal returns after the form closes. Each test builds its own form from the same small
 * layout.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/qt/Form.h"
#include "tests/support/QtHelpers.h"

namespace {

// A window with one control per kind of anchoring, laid out on a 300 x 200 client area.
class AnchoredForm : public Form {
public:
    AnchoredForm() {
        resize(300, 200);
        stretched->setGeometry(10, 10, 280, 100);
        stretched->setProperty("anchors", "left,top,right,bottom");
        rightBottom->setGeometry(200, 150, 90, 25);
        rightBottom->setProperty("anchors", "right,bottom");
        leftBottom->setGeometry(10, 150, 90, 25);
        leftBottom->setProperty("anchors", "left,bottom");
        docked->setGeometry(0, 0, 50, 20);
        docked->setProperty("dock", "bottom");
        // Comes after all geometries and properties, as these are the layout the form takes over.
        AdoptLayout();
    }
    QWidget* stretched = new QWidget(this);
    QPushButton* rightBottom = new QPushButton(this);
    QPushButton* leftBottom = new QPushButton(this);
    QWidget* docked = new QWidget(this);
};

TEST(Form, AnchorsKeepTheDistancesToTheirEdges) {
    AnchoredForm form;
    ShowActive(form);
    EXPECT_EQ(form.docked->geometry(), QRect(0, 180, 300, 20));
    form.resize(400, 260);
    // The form grew by 100 x 60, so a control tied to opposite edges grows along, 280 + 100 by 100
    // + 60, while rightBottom keeps its size and moves.
    EXPECT_EQ(form.stretched->geometry(), QRect(10, 10, 380, 160));
    EXPECT_EQ(form.rightBottom->geometry(), QRect(300, 210, 90, 25));
    EXPECT_EQ(form.leftBottom->geometry(), QRect(10, 210, 90, 25));
    EXPECT_EQ(form.docked->geometry(), QRect(0, 240, 400, 20));
    // Code that resizes a control sets new distances.
    form.stretched->resize(200, 160);
    form.resize(500, 260);
    // At width 400 the right edge at 210 left a distance of 190, so the new width is 500 - 10 -
    // 190 = 300.
    EXPECT_EQ(form.stretched->geometry(), QRect(10, 10, 300, 160));
}

TEST(Form, OuterSizesIncludeTheFrame) {
    AnchoredForm form;
    form.SetOuterSize(400, 200);
    // The frame takes 8 pixels of width and 27 of height; likewise the minimum of 390 below leaves
    // 363.
    EXPECT_EQ(form.size(), QSize(392, 173));
    EXPECT_EQ(form.OuterWidth(), 400);
    EXPECT_EQ(form.OuterHeight(), 200);
    ShowActive(form);
    form.SetMinimumOuterSize(400, 390);  // applies at once
    EXPECT_EQ(form.OuterHeight(), 390);
    EXPECT_EQ(form.minimumSize(), QSize(392, 363));
}

TEST(Form, ShowModalReturnsWhenTheWindowIsClosed) {
    AnchoredForm form;
    bool shownDuringLoop = false;
    WhenIdle([&] {
        shownDuringLoop = form.isVisible() && form.isModal();
        form.close();
    });
    form.ShowModal();
    EXPECT_TRUE(shownDuringLoop);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
