// The main window, the tempo meter's face: key presses and "Beat" are taps, the status bar and
// the number table show the meter's texts, the graph its history. "Zahlen Anzeigen" shows the
// table, "Zurücksetzen" resets the meter, "Tonrad!" opens the converter with the measured
// average as its source tempo; a file dropped on the window opens it with that file as the source.
// "Zuhören", while down, listens to the sound input: the tempo heard shows beside it, and every 16
// beats heard make a measurement as 16 taps do; tapping goes on beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/AudioWork.h"
#include "app/HistoryGraph.h"
#include "meter/HeardBeats.h"
#include "meter/TapMeter.h"
#include "platform/MonotonicClock.h"
#include "platform/qt/CallQueue.h"
#include "platform/qt/Form.h"
#include "ui_Unit1.h"

class TForm2;

class TForm1 : public Form, public TapMeterOwner, private ListeningSink, private Ui::TForm1 {
    Q_OBJECT

public:
    using Clock = std::function<int32_t()>;

    // clock: milliseconds for the taps; a monotonic clock unless a test brings its own.
    explicit TForm1(QWidget* parent = nullptr, Clock clock = MonotonicMilliseconds);

    // The converter window that "Tonrad!" opens.
    void SetConverterWindow(TForm2& form) { form2_ = &form; }
    // What "Zuhören" listens through.
    void SetAudioWork(const AudioWork& work) { work_ = &work; }
    // Opens it as "Tonrad!" does, with sourcePath, if any, as its source file.
    void OpenConverterWith(const std::optional<QString>& sourcePath);
    const TapMeter& meter() const { return meter_; }

    // What the meter needs of its window.
    int32_t Milliseconds() override;
    void SetStatusText(int panel, const std::string& text) override;
    std::string CellText(int col, int row) override;
    void SetCellText(int col, int row, const std::string& text) override;
    void RepaintGraph() override;

private:
    void FormCreate();
    void FormKeyDown();
    void FormResize();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox1Click();
    void Button4Click();
    void PaintBox1Paint(Canvas& canvas);
    void StopListening();

    // From the listening's thread.
    void Looked(double seconds, const HeardTempo& tempo, const std::vector<double>& beats) override;
    void Lost(const std::string& message) override;
    void ShowHeard(const HeardTempo& tempo, const std::vector<double>& beats);

    const Clock clock_;
    TapMeter meter_{*this};
    HistoryGraph graph_{meter_};
    TForm2* form2_ = nullptr;
    const AudioWork* work_ = nullptr;
    CallQueue fromListening_;  // outlives the listening
    int listenings_ = 0;       // news of a listening stopped is old news
    HeardBeats heardBeats_;
    std::unique_ptr<Listening> listening_;
};
