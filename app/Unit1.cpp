/*
 * Feeds the tempo meter from key presses, clicks and beats heard, and shows what the meter hands
 * back. Taps and resets go straight to meter_, which reaches the clock, status bar, table and
 * graph through the overrides at the end. A listening reports from its own thread, so Looked and
 * Lost only post to fromListening_, and the posted calls check listenings_ before they touch the
 * window. SetAudioWork and SetConverterWindow supply what Button4 and Button3 need: without the
 * first, listening ends in an error, and without the second no converter opens.
 */
#include "app/Unit1.h"

#include <QTimer>

#include "app/Unit2.h"
#include "meter/TempoText.h"
#include "platform/Exceptions.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/WindowsLook.h"

namespace {

constexpr int kLayoutOuterWidth = 400;
constexpr int kLayoutOuterHeight = 230;
constexpr int kOuterHeightWithTable = 420;
const char* const kCredit = "Tempolot \xE2\x80\x93 Tap-Tempo und Tonrad";

}  // namespace

TForm1::TForm1(QWidget* parent, Clock clock) : Form(parent), clock_(std::move(clock)) {
    setupUi(this);
    setFont(LayoutFont("MS Sans Serif", -11));
    SetOuterPosition(94, 51);
    SetOuterSize(kLayoutOuterWidth, kLayoutOuterHeight);
    SetMinimumOuterSize(kLayoutOuterWidth, kLayoutOuterHeight);
    Panel1->setFocusPolicy(Qt::NoFocus);
    // Outside the keys' round of the tapping controls: keys keep tapping as they did.
    Button4->setFocusPolicy(Qt::NoFocus);
    StatusBar1->SetPanelCount(3);
    StatusBar1->SetPanelCentred(1, true);
    StringGrid1->SetSize(2, TapMeter::kHistorySize);
    StringGrid1->setFont(LayoutFont("MS Sans Serif", -11));
    StringGrid1->hide();
    AdoptLayout();

    // A key is a tap on the window and on these two buttons; the other controls get no such
    // handler, which is why so many click handlers end by giving Button2 the focus.
    OnKeyDown(this, [this] { FormKeyDown(); });
    OnKeyDown(Button1, [this] { FormKeyDown(); });
    OnKeyDown(Button2, [this] { FormKeyDown(); });
    OnResize([this] { FormResize(); });
    OnClick(Button1, [this] { Button1Click(); });
    OnClick(Button2, [this] { Button2Click(); });
    OnClick(Button3, [this] { Button3Click(); });
    OnClick(CheckBox1, [this] { CheckBox1Click(); });
    OnClick(Button4, [this] { Button4Click(); });
    PaintBox1->OnPaint([this](Canvas& canvas) { PaintBox1Paint(canvas); });
    // The converter opens once the drop is over: its own event loop must not run inside it.
    OnFileDrop([this](QWidget*, const QString& path) {
        // With this window as context, the call is dropped if the window goes first; the path is
        // captured as a copy.
        QTimer::singleShot(0, this, [this, path] { OpenConverterWith(path); });
    });
    FormCreate();
    Button2->setFocus();
}

void TForm1::FormCreate() {
    FormResize();  // the same panel widths
    StatusBar1->SetPanelText(0, QString::fromUtf8(kCredit));
    meter_.Initialize();
    for (int col = 0; col < 2; ++col)
        StringGrid1->SetColumnWidth(col, StringGrid1->width() / 2 - 2);
    for (int row = 0; row < TapMeter::kHistorySize; ++row) StringGrid1->SetRowHeight(row, 14);
}

void TForm1::FormKeyDown() { meter_.Tap(); }

void TForm1::FormResize() {
    // At the opening width of 400 the first panel gets 200 and the second a fixed 150; widening
    // the window widens the first alone.
    StatusBar1->SetPanelWidth(0, OuterWidth() - 200);
    StatusBar1->SetPanelWidth(1, 150);
}

void TForm1::Button1Click() {
    meter_.Reset();
    Button2->setFocus();
}

void TForm1::Button2Click() { meter_.Tap(); }

void TForm1::Button3Click() { OpenConverterWith(std::nullopt); }

void TForm1::OpenConverterWith(const std::optional<QString>& sourcePath) {
    if (form2_) {
        // The measured tempo overwrites the field at each opening, while the source file changes
        // only when a path came along. Both are set before the window shows.
        form2_->SetSourceTempoText(TempoText(meter_.average()));
        if (sourcePath) form2_->SetSourceFile(*sourcePath);
        form2_->ShowModal();
    }
    Button2->setFocus();
}

void TForm1::CheckBox1Click() {
    if (CheckBox1->isChecked()) {
        SetMinimumOuterSize(kLayoutOuterWidth, kOuterHeightWithTable);
        // Makes room for the table beside the panel: at a width of 400 the panel is 260 wide, and
        // 388 without the table.
        Panel1->resize(OuterWidth() - 140, Panel1->height());
        StringGrid1->show();
    } else {
        Panel1->resize(OuterWidth() - 12, Panel1->height());
        StringGrid1->hide();
        SetMinimumOuterSize(kLayoutOuterWidth, kLayoutOuterHeight);
    }
    Button2->setFocus();
}

void TForm1::Button4Click() {
    Button2->setFocus();
    if (!Button4->isChecked()) return StopListening();
    // Raised before Listen, so that the new listening's first news already carries its number.
    ++listenings_;
    heardBeats_.Break();
    Label1->setText(QString::fromUtf8("Zuhören \xE2\x80\xA6"));
    try {
        if (work_) listening_ = work_->Listen(*this);
        if (!listening_) throw Exception("Zuhören ist hier nicht möglich");
    } catch (...) {
        // A failed start lets the button up and clears the label before the error goes on to the
        // caller.
        StopListening();
        throw;
    }
}

// At once: nothing more is recorded, and what the listening still posted is dropped.
void TForm1::StopListening() {
    listening_.reset();
    // Raised after the reset: a report posted between the two steps would otherwise carry the new
    // number and pass the check. The first listening runs as 1 and its stop makes it 2, so queued
    // calls with 1 do nothing.
    ++listenings_;
    Button4->setChecked(false);
    Label1->clear();
}

void TForm1::Looked(double, const HeardTempo& tempo, const std::vector<double>& beats) {
    // The call runs after the caller's references may be gone, so it keeps copies of tempo and
    // beats.
    fromListening_.Post([this, run = listenings_, tempo, beats] {
        if (run == listenings_) ShowHeard(tempo, beats);
    });
}

void TForm1::Lost(const std::string& message) {
    fromListening_.Post([this, run = listenings_, message] {
        if (run != listenings_) return;
        // Stopping first changes the number, so older news still queued cannot reach the label
        // while the error box is open.
        StopListening();
        ShowErrorBox(Exception(message));
    });
}

void TForm1::ShowHeard(const HeardTempo& tempo, const std::vector<double>& beats) {
    if (!tempo.bpm) {
        // A gap in the tempo calls Break, as a new listening does; the beats that came with this
        // look are not added.
        heardBeats_.Break();
        Label1->setText(QString::fromUtf8("Gehört: \xE2\x80\x93"));
        return;
    }
    Label1->setText(QString::fromStdString("Gehört: " + TempoText(*tempo.bpm) + " BPM"));
    // Add answers with a value for some beats only; just those reach the meter as measurements.
    for (const double beat : beats)
        if (const std::optional<double> measured = heardBeats_.Add(beat))
            meter_.Measured(*measured);
}

void TForm1::PaintBox1Paint(Canvas& canvas) {
    graph_.Paint(canvas, PaintBox1->width(), PaintBox1->height());
}

int32_t TForm1::Milliseconds() { return clock_(); }

void TForm1::SetStatusText(int panel, const std::string& text) {
    StatusBar1->SetPanelText(panel, QString::fromStdString(text));
}

std::string TForm1::CellText(int col, int row) { return StringGrid1->Cell(col, row).toStdString(); }

void TForm1::SetCellText(int col, int row, const std::string& text) {
    StringGrid1->SetCell(col, row, QString::fromStdString(text));
}

void TForm1::RepaintGraph() { PaintBox1->PaintNow(); }
