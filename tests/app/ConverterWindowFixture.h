// The converter window over the main window, with a folder of the test's own, for the tests of
// the converter window.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "tests/app/HeldWork.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/TemporaryFolder.h"

// Runs onPaint at each repaint of the widgets it filters: what the window shows while it works.
struct PaintWatch : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) onPaint();
        return false;
    }
};

class ConverterWindowTest : public MainWindowTest {
protected:
    ConverterWindowTest() { form.SetConverterWindow(converter); }

    QLineEdit* Edit(const char* name) { return converter.findChild<QLineEdit*>(name); }
    QPushButton* Button(const char* name) { return converter.findChild<QPushButton*>(name); }
    QProgressBar* Bar() { return converter.findChild<QProgressBar*>("ProgressBar1"); }

    // Clicks "Tonrad!" and runs `whileOpen` in the open converter window, then closes it.
    void OpenConverter(std::function<void()> whileOpen) {
        bool opened = false;
        WhenIdle([this, &opened, whileOpen] {
            opened = converter.isVisible();
            whileOpen();
            converter.close();
        });
        QTest::mouseClick(Tonrad(), Qt::LeftButton);
        EXPECT_TRUE(opened);
    }

    QCheckBox* KeepPitch() { return converter.findChild<QCheckBox*>("CheckBox1"); }
    QCheckBox* Straighten() { return converter.findChild<QCheckBox*>("CheckBox2"); }

    std::vector<QWidget*> Inputs() {
        return {Edit("Edit1"),     Edit("Edit2"),     Edit("Edit3"),     Edit("Edit4"),
                KeepPitch(),       Straighten(),      Button("Button1"), Button("Button2"),
                Button("Button3"), Button("Button4"), Button("Button5")};
    }
    // After every run: usable again, the start caption back and the bar empty.
    void ExpectReady() {
        for (QWidget* input : Inputs())
            EXPECT_TRUE(input->isEnabled()) << input->objectName().toStdString();
        EXPECT_EQ(Button("Button3")->text(), "Pitch it!");
        EXPECT_EQ(Bar()->value(), 0);
    }
    void Fill(const std::string& source, const std::string& target, const char* from,
              const char* to) {
        Edit("Edit1")->setText(QString::fromStdString(source));
        Edit("Edit2")->setText(QString::fromStdString(target));
        Edit("Edit3")->setText(from);
        Edit("Edit4")->setText(to);
    }

    HeldWork work;  // as it is, unless a test holds it
    TForm2 converter{work};
    TemporaryFolder folder;
};
