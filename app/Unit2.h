// The converter window: source and target file, source and target tempo, and "Pitch it!", which
// converts with its progress on the bar and on the button. Created hidden; the main window shows
// it modally. Its fields keep their contents between showings.
#pragma once

#include <string>

#include "converter/ProgressSink.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Form.h"
#include "ui_Unit2.h"

class TForm2 : public Form, public ProgressSink, private Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    void SetSourceTempoText(const std::string& text);

    // Progress of a conversion, shown at once.
    void Report(int64_t percent) override;
    void Finished() override;

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void SetInputsEnabled(bool enabled);

    FileDialog OpenDialog1;
    FileDialog SaveDialog1;
};
