#include "app/Unit2.h"

#include <QShowEvent>
#include <algorithm>
#include <initializer_list>

#include "meter/TempoText.h"
#include "platform/Exceptions.h"
#include "platform/TextToFloat.h"
#include "platform/qt/WindowsLook.h"

namespace {

constexpr int kOuterWidth = 409;
constexpr int kOuterHeight = 236;
const char* const kStartCaption = "Pitch it!";

}  // namespace

TForm2::TForm2(const AudioWork& work, QWidget* parent)
    : Form(parent),
      work_(work),
      OpenDialog1(FileDialog::Kind::kOpen,
                  "Wave-Audio-Dateien (*.wav)|*.wav|Alle Dateien (*:*)|*.*|"
                  "Audiodateien (*.wav *.aif *.aiff *.flac *.ogg *.opus *.mp3)|"
                  "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.opus;*.mp3"),
      SaveDialog1(FileDialog::Kind::kSave, "Wave-Audio-Dateien (*.wav)|*.wav|Alle Datein (*.*)|*.*",
                  "wav") {
    setupUi(this);
    setFont(LayoutFont("MS Sans Serif", -11));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetOuterPosition(103, 258);
    SetFixedOuterSize(kOuterWidth, kOuterHeight);
    AdoptLayout();
    OnClick(Button1, [this] { Button1Click(); });
    OnClick(Button2, [this] { Button2Click(); });
    OnClick(Button3, [this] { Button3Click(); });
    OnClick(Button4, [this] { Button4Click(); });
    OnClick(Button5, [this] { Button5Click(); });
    OnFileDrop(
        [this](QWidget* at, const QString& path) { (at == Edit2 ? Edit2 : Edit1)->setText(path); });
}

void TForm2::SetSourceFile(const QString& path) { Edit1->setText(path); }

void TForm2::SetSourceTempoText(const std::string& text) {
    Edit3->setText(QString::fromStdString(text));
}

void TForm2::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        CheckBox1->setChecked(false);  // each opening starts as a speed change
    Form::showEvent(event);
}

void TForm2::Button1Click() {
    if (OpenDialog1.Execute(this)) Edit1->setText(OpenDialog1.FileName());
}

void TForm2::Button2Click() {
    if (SaveDialog1.Execute(this)) Edit2->setText(SaveDialog1.FileName());
}

void TForm2::Button4Click() { close(); }

template <typename Work>
void TForm2::WhileBusy(QPushButton* captioned, Work work) {
    SetInputsEnabled(false);
    captioned_ = captioned;
    // Whatever happens, the window stays usable: an error leaves it as a finished run does,
    // and then reaches the error box.
    struct Restore {
        TForm2& form;
        ~Restore() {
            form.Finished();
            form.captioned_ = nullptr;
            form.SetInputsEnabled(true);
        }
    } restore{*this};
    work();
}

void TForm2::Button3Click() {
    warning_.clear();
    WhileBusy(Button3, [this] {
        const double sourceTempo = TextToFloat(Edit3->text().toStdString());
        const double targetTempo = TextToFloat(Edit4->text().toStdString());
        work_.ConvertWaveTempo(Edit1->text().toStdString(), Edit2->text().toStdString(),
                               sourceTempo, targetTempo, *this,
                               CheckBox1->isChecked() ? Pitch::kKept : Pitch::kFollowsTempo);
    });
    if (!warning_.empty()) throw Exception("Warnung: " + warning_);
}

void TForm2::Button5Click() {
    WhileBusy(nullptr, [this] {
        const TempoEstimate estimate = work_.DetectTempo(Edit1->text().toStdString(), *this);
        Edit3->setText(QString::fromStdString(TempoText(estimate.bpm)));
    });
}

void TForm2::SetInputsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             Edit1, Edit2, Edit3, Edit4, CheckBox1, Button1, Button2, Button3, Button4, Button5})
        control->setEnabled(enabled);
}

void TForm2::Report(int64_t percent) {
    ProgressBar1->setValue(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    if (captioned_) captioned_->setText(QString::number(percent) + "%");
    ProgressBar1->repaint();
    if (captioned_) captioned_->repaint();
}

void TForm2::Warning(const std::string& message) { warning_ = message; }

void TForm2::Finished() {
    Button3->setText(kStartCaption);
    ProgressBar1->setValue(0);
}
