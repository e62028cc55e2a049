// The main window with a clock the test sets, shown and active.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "app/Unit1.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/StringGrid.h"
#include "tests/support/DecimalSeparatorScope.h"
#include "tests/support/QtHelpers.h"

class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() { ShowActive(form); }

    template <typename T>
    T* Control(const char* name) {
        // findChild gives null unless a child has both this name and type T. A fatal ASSERT cannot
        // stand in a function that returns a value, so the miss is only recorded and the null goes
        // to the caller.
        T* control = form.findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QPushButton* Beat() { return Control<QPushButton>("Button2"); }
    QPushButton* Reset() { return Control<QPushButton>("Button1"); }
    QPushButton* Tonrad() { return Control<QPushButton>("Button3"); }
    QPushButton* Listen() { return Control<QPushButton>("Button4"); }
    QCheckBox* ShowNumbers() { return Control<QCheckBox>("CheckBox1"); }
    StatusBar* Status() { return Control<StatusBar>("StatusBar1"); }
    StringGrid* Table() { return Control<StringGrid>("StringGrid1"); }
    QWidget* Graph() { return Control<QWidget>("PaintBox1"); }
    QWidget* Panel() { return Control<QWidget>("Panel1"); }

    // Sixteen clicks on "Beat", `interval` ms apart from `first` on.
    void Measure(int32_t first, int32_t interval) {
        now = first;
        for (int i = 0; i < 16; ++i, now += interval) QTest::mouseClick(Beat(), Qt::LeftButton);
        // The loop steps the clock once more after the last click; taking that back leaves it on
        // the click itself, 1'007'500 for Measure(1'000'000, 500).
        now -= interval;
    }

    DecimalSeparatorScope comma{","};
    int32_t now = 5'000'000;
    // Declared last, so the separator and the clock's value exist before the form and outlive it;
    // the lambda reads now afresh at each call.
    TForm1 form{nullptr, [this] { return now; }};
};
