/*
 * Runs the converter window: it reads the fields, lets a worker convert, straighten or detect, and
 * shows the progress. Button3Click and Button5Click both go through WhileBusy, which locks the
 * inputs, has the job prepared on the window's thread, and runs it aside with a QueuedProgress
 * that calls back into Report, Warning, PathChosen and Finished here. While the job runs, running_
 * points to that progress, and the stop button, Escape, closing and a stop signal all act through
 * it. A stop makes WhileBusy return false and an error passes out of it; either way the window is
 * made usable again first.
 */
#include "app/Unit2.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "app/PlayedTempi.h"
#include "meter/TempoText.h"
#include "platform/Exceptions.h"
#include "platform/TextToFloat.h"
#include "platform/TimeGoneAndLeft.h"
#include "platform/qt/CallQueue.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/QuestionBox.h"
#include "platform/qt/WindowsLook.h"
#include "platform/qt/WorkAside.h"
#include "straighten/StraighteningMessages.h"
#include "straighten/TargetLevel.h"

namespace {

constexpr int kOuterWidth = 409;
constexpr int kOuterHeight = 399;
const char* const kStartCaption = "Pitch it!";
const char* const kCloseCaption = "Schließen";
const char* const kStopWorkCaption = "Abbrechen";
const char* const kStraightenAnyway = "Trotzdem begradigen?";

}  // namespace

TForm2::TForm2(const AudioWork& work, QWidget* parent)
    : Form(parent),
      work_(work),
      OpenDialog1(FileDialog::Kind::kOpen,
                  "Wave-Audio-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*|"
                  "Audiodateien (*.wav *.aif *.aiff *.flac *.ogg *.opus *.mp3 *.m4a *.mp4 *.mov "
                  "*.mkv *.mka *.webm)|"
                  "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.opus;*.mp3;*.m4a;*.mp4;*.mov;*.mkv;*.mka;"
                  "*.webm"),
      SaveDialog1(FileDialog::Kind::kSave,
                  "Wave-Audio-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*", "wav"),
      writtenLengths_(work, [this](const std::string& path, SongLength length) {
          WrittenLengthFound(path, length);
      }) {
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
    // Made here and not among the initialisers, because the controls it is given exist only after
    // setupUi. The key and button handlers below rely on it.
    player_.emplace(work, PlayerRow::Controls{Edit1, Edit3, Edit4, CheckBox1, Button6, TrackBar1,
                                              StaticText7, StaticText8, PaintBox2, CheckBox3,
                                              CheckBox4, Edit5, Edit6, CheckBox5, Button3});
    OnClick(Button6, [this] { player_->Listen(); });
    OnWindowKey(Qt::Key_Space, [this] { player_->Listen(); });
    OnWindowKey(Qt::Key_BracketLeft, [this] { player_->SetLoopStartHere(); });
    OnWindowKey(Qt::Key_BracketRight, [this] { player_->SetLoopEndHere(); });
    // Straightening always keeps the pitch; unchecked, the box is as it was.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool straighten) {
        // toggled fires only on a change, so the forced tick is never saved over the user's
        // choice. With CheckBox1 unticked, ticking CheckBox2 stores false and ticks it; unticking
        // CheckBox2 unticks it again.
        if (straighten) keptBeforeStraightening_ = CheckBox1->isChecked();
        CheckBox1->setChecked(straighten || keptBeforeStraightening_);
        CheckBox1->setEnabled(!straighten && CheckBox2->isEnabled());
    });
    OnFileDrop([this](QWidget* at, const QString& path) {
        // A drop on the target field names the target; a drop anywhere else names the source.
        if (at == Edit2) return Edit2->setText(path);
        SetSourceFile(path);
    });
    timesTicker_.setInterval(1000);
    connect(&timesTicker_, &QTimer::timeout, this, [this] { ShowTimes(); });
}

void TForm2::SetSourceFile(const QString& path) {
    Edit1->setText(path);
    player_->SourceChosen();
}

void TForm2::SetSourceTempoText(const std::string& text) {
    Edit3->setText(QString::fromStdString(text));
}

void TForm2::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as when a minimised window returns, and
    // must leave the boxes alone.
    if (!event->spontaneous()) {  // each opening starts as a speed change
        // This one first: unticking it puts CheckBox1 back to its earlier state, which may be
        // ticked. In the other order that tick could survive the opening.
        CheckBox2->setChecked(false);
        CheckBox1->setChecked(false);
    }
    Form::showEvent(event);
}

void TForm2::hideEvent(QHideEvent* event) {
    player_->Stop();
    Form::hideEvent(event);
}

void TForm2::Button1Click() {
    if (OpenDialog1.Execute(this)) SetSourceFile(OpenDialog1.FileName());
}

void TForm2::Button2Click() {
    if (SaveDialog1.Execute(this)) Edit2->setText(SaveDialog1.FileName());
}

void TForm2::Button4Click() {
    if (running_) return StopWork();
    close();
}

// Closing while work runs stops it if it can be stopped, and closes once it has ended.
void TForm2::closeEvent(QCloseEvent* event) {
    if (!running_) return Form::closeEvent(event);
    closeWhenDone_ = true;
    // Work that offers no stop yet goes on; OfferStop looks at closeWhenDone_ and stops it if the
    // chosen path allows it. Otherwise the window closes when the work has ended.
    if (stoppable_) StopWork();
    event->ignore();
}

void TForm2::StopWork() {
    // Sets a flag that the work meets at its next Report or Working. It does not ask for
    // stoppable_, so a stop signal also ends work that the window offers no stop for. Between runs
    // it does nothing.
    if (running_) running_->Stop();
}

bool TForm2::WhileBusy(QPushButton* captioned, bool stoppable,
                       const std::function<Job()>& prepare) {
    // Returns true when the job ended and false when it was stopped; errors pass through. prepare
    // runs after the inputs are locked and still on the window's thread, so it may read widgets
    // and refuse bad input by throwing. The job it returns runs on the worker and has to carry
    // copies of what it needs. A null captioned means that no button shows the percentage.
    SetInputsEnabled(false);
    captioned_ = captioned;
    ProgressBar1->setTextVisible(false);  // the last copy's name goes
    ProgressBar1->setFormat("%p%");
    // Whatever happens, the window stays usable: an error or a stop leaves it as a finished run
    // does, and an error then reaches the error box.
    struct Restore {
        TForm2& form;
        ~Restore() {
            // Has to be null before close() below, or closeEvent would take the work as still
            // running, ignore the event and ask for another close.
            form.running_ = nullptr;
            form.stoppable_ = false;
            form.timesTicker_.stop();
            form.ProgressBar1->setTextVisible(false);
            form.Button4->setText(QString::fromUtf8(kCloseCaption));
            form.Finished();
            form.captioned_ = nullptr;
            form.SetInputsEnabled(true);
            // The flag is cleared as it is read, so the next run does not close the window by
            // itself.
            if (std::exchange(form.closeWhenDone_, false)) form.close();
        }
    } restore{*this};
    const Job job = prepare();
    CallQueue toWindow;
    QueuedProgress progress(toWindow, *this);
    running_ = &progress;
    // Started with the work and not with the stop offer, so the time shown counts from the
    // beginning even when the path is chosen late.
    workClock_.start();
    if (stoppable) OfferStop();
    try {
        RunAside(
            *this, toWindow, [&] { job(progress); },
            [this](QWidget* receiver, QEvent* event) { return AdmitWhileBusy(receiver, event); });
    } catch (const WorkStopped&) {
        // A stop is no error: the caller learns of it only by the result and skips what follows a
        // finished run.
        return false;
    }
    return true;
}

void TForm2::OfferStop() {
    stoppable_ = true;
    Button4->setText(QString::fromUtf8(kStopWorkCaption));
    // SetInputsEnabled(false) has locked this button along with the rest; from here on it is the
    // way to stop.
    Button4->setEnabled(true);
    ShowTimes();
    timesTicker_.start();
    // The window was asked to close before the work could be stopped, so the stop follows now.
    if (closeWhenDone_) StopWork();
}

void TForm2::ShowTimes() {
    // Whole seconds, rounded down: 12,900 ms count as 12.
    const auto gone = std::chrono::seconds(workClock_.elapsed() / 1000);
    ProgressBar1->setFormat(QString::fromStdString(TimeGoneAndLeft(gone, ProgressBar1->value())));
    ProgressBar1->setTextVisible(true);
}

bool TForm2::AdmitWhileBusy(QWidget* receiver, QEvent* event) {
    // Until a stop is offered no event is let through. After that only Button4's are; Escape stops
    // the work wherever it is pressed, and is itself held back so that it has no further effect.
    if (!stoppable_) return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        StopWork();
        return false;
    }
    return receiver == Button4;
}

void TForm2::Button3Click() {
    player_->Stop();
    // Asked before WhileBusy, while the window still takes input and no work has begun; a no
    // leaves everything as it was.
    if (CheckBox2->isChecked() && !TargetAtTheSongsLevel()) return;
    warning_.clear();
    // With "Schleife" checked and a loop set, the loop alone.
    const std::optional<Passage> passage = player_->LoopToWrite();
    // Not stoppable at the start: PathChosen offers the stop once the work has picked its path.
    const bool ended = WhileBusy(Button3, false, [this, passage]() -> Job {
        if (CheckBox2->isChecked()) {  // the source's own tempo is the song's business
            // Without a target, the song's own mean tempo.
            const std::string typed = Edit4->text().toStdString();
            // An empty field or one of spaces passes 0 on, meaning no target. A typed 0 is not the
            // same: it fails the check below and is refused, as are negative, infinite and NaN
            // values.
            const bool none = typed.find_first_not_of(' ') == std::string::npos;
            const double targetTempo = none ? 0 : TextToFloat(typed);
            if (!none && !(targetTempo > 0 && std::isfinite(targetTempo)))
                throw Exception(straightening_messages::kTargetTempoNotPositive);
            return
                [this, source = Edit1->text().toStdString(), target = Edit2->text().toStdString(),
                 targetTempo, passage](ProgressSink& sink) {
                    if (passage)
                        work_.StraightenPassage(source, target, *passage, targetTempo, sink);
                    else
                        work_.StraightenTempo(source, target, targetTempo, sink);
                };
        }
        // Read here, not in the job, since the worker must not touch widgets; the job captures the
        // numbers, paths and pitch by value.
        const double sourceTempo = TextToFloat(Edit3->text().toStdString());
        const double targetTempo = TextToFloat(Edit4->text().toStdString());
        const Pitch pitch = CheckBox1->isChecked() ? Pitch::kKept : Pitch::kFollowsTempo;
        return [this, source = Edit1->text().toStdString(), target = Edit2->text().toStdString(),
                sourceTempo, targetTempo, pitch, passage](ProgressSink& sink) {
            if (passage)
                work_.ConvertPassage(source, target, *passage, sourceTempo, targetTempo, sink,
                                     pitch);
            else
                work_.ConvertWaveTempo(source, target, sourceTempo, targetTempo, sink, pitch);
        };
    });
    // The length asked for here comes back through WrittenLengthFound. Asking precedes the throw,
    // so the bar can name the copy even when there was a warning.
    if (ended) writtenLengths_.Ask(Edit2->text().toStdString());
    // A warning waits until the work has ended, and a stopped run shows none. The exception takes
    // it to the error box; the copy is already written.
    if (ended && !warning_.empty()) throw Exception("Warnung: " + warning_);
}

bool TForm2::TargetAtTheSongsLevel() {
    // The song's tempo as Ausgangsgeschwindigkeit holds it ("Erkennen"'s, or typed); where it
    // holds none, the straightening warns once it has counted the beats.
    const std::optional<Tempi> tempi =
        TypedTempi(Edit3->text().toStdString(), Edit4->text().toStdString());
    // True means go on. Without two usable tempi there is nothing to compare, and without words
    // from AnotherLevel nothing to ask.
    if (!tempi) return true;
    const std::optional<std::string> words = AnotherLevel(tempi->second, tempi->first);
    return !words || AskYesNo(*words + ". " + kStraightenAnyway);
}

void TForm2::Button5Click() {
    player_->Stop();
    // The worker writes this through a reference; it is read only after WhileBusy has returned
    // true. A stopped detection leaves the tempo field as it was.
    TempoEstimate estimate{};
    const bool ended = WhileBusy(nullptr, true, [this, &estimate]() -> Job {
        return [this, &estimate, path = Edit1->text().toStdString()](ProgressSink& sink) {
            estimate = work_.DetectTempo(path, sink);
        };
    });
    if (ended) Edit3->setText(QString::fromStdString(TempoText(estimate.bpm)));
}

void TForm2::SetInputsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             Edit1, Edit2, Edit3, Edit4, CheckBox2, Button1, Button2, Button3, Button4, Button5})
        control->setEnabled(enabled);
    for (QWidget* control : player_->Inputs()) control->setEnabled(enabled);
    // Comes last because it depends on CheckBox2's tick: while straightening is chosen, the box
    // stays locked even when the other inputs are freed.
    CheckBox1->setEnabled(enabled && !CheckBox2->isChecked());
}

void TForm2::WrittenLengthFound(const std::string& path, SongLength length) {
    // Without a rate there is no length to show, and the division below would fail. 5,292,000
    // frames at 44,100 make 120 seconds.
    if (length.rate <= 0) return;
    ProgressBar1->setFormat(
        QString::fromUtf8("„%1“ geschrieben (%2)")
            .arg(QFileInfo(QString::fromStdString(path)).fileName(),
                 QString::fromStdString(MinutesAndSeconds(length.frames / length.rate))));
    ProgressBar1->setTextVisible(true);
}

void TForm2::Report(int64_t percent) {
    // The value is set before ShowTimes, which reads it back from the bar to reckon the time left.
    // repaint draws at once instead of queueing a paint event.
    ProgressBar1->setValue(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    if (captioned_) captioned_->setText(QString::number(percent) + "%");
    if (stoppable_) ShowTimes();
    ProgressBar1->repaint();
    if (captioned_) captioned_->repaint();
}

// Kept for Button3Click to show after the run; a later warning replaces an earlier one.
void TForm2::Warning(const std::string& message) { warning_ = message; }

void TForm2::PathChosen(ConversionPath path) {
    // On the exact path Button4 stays locked, and a close waits for the end of the work.
    if (path != ConversionPath::kExact) OfferStop();
}

void TForm2::Finished() {
    // Reached from the sink and again from WhileBusy's clean-up, so it must bear being run twice;
    // the second call also covers stops and errors.
    Button3->setText(kStartCaption);
    ProgressBar1->setValue(0);
}
