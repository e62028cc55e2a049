// The converter window: source and target file, source and target tempo, and "Pitch it!", which
// converts with its progress on the bar and on the button, keeping the pitch when "Tonhöhe
// halten" is checked (unchecked at each opening); with "Tempo begradigen" (unchecked at each
// opening too) it straightens the source to the target tempo instead, the pitch kept and the
// source tempo not read. "Erkennen" proposes the source tempo
// from the source file itself, with its progress on the bar. A file dropped on Zieldatei becomes
// the target, dropped anywhere else the source. Both are the work of `work`, which
// must outlive the window. "Anhören", the slider, the song's overview and the loop, trainer and
// click beside it are the player's row (PlayerRow); with "Schleife" checked and a loop set,
// "Pitch it!" writes the loop alone. After a copy is written the bar names it with its length.
// Created hidden; the main window shows it modally. Its fields keep their contents between
// showings. Conversions and detections run on a worker thread while the window stays alive; all but
// the plain WAV speed change can be stopped
// ("Abbrechen", Esc, closing the window, StopWork), with the time gone and left on the bar. The
// plain speed change runs to its end with no input taken, a close waiting for it.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/AudioWork.h"
#include "app/LengthLookup.h"
#include "app/PlayerRow.h"
#include "app/QueuedProgress.h"
#include "converter/ProgressSink.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Form.h"
#include "ui_Unit2.h"

class TForm2 : public Form, public ProgressSink, private Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(const AudioWork& work, QWidget* parent = nullptr);

    void SetSourceTempoText(const std::string& text);
    void SetSourceFile(const QString& path);

    // Stops the work under way, whatever it is (the program is ending); the window then is as
    // before it began, the old target kept.
    void StopWork();

    // Progress of a conversion, shown at once; a warning once it has finished, in the error box.
    // On the window's thread (the work's own sink hands them on).
    void Report(int64_t percent) override;
    void Warning(const std::string& message) override;
    void Finished() override;
    void PathChosen(ConversionPath path) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // Whether "Tempo begradigen" goes on: at once where Zielgeschwindigkeit lies at the level of
    // the song's tempo in Ausgangsgeschwindigkeit (or either holds none), else once the user
    // says so.
    bool TargetAtTheSongsLevel();
    void Button4Click();
    void Button5Click();
    void WrittenLengthFound(const std::string& path, SongLength length);
    void SetInputsEnabled(bool enabled);
    // The work for the worker thread, made from the fields on the window's own.
    using Job = std::function<void(ProgressSink& sink)>;
    // Disables every input, runs `prepare` and then its job on a worker thread; whether the job
    // ran to its end (false when stopped). Whatever happens, the window is usable afterwards (an
    // error then reaches the error box). `captioned` shows the percentage on its caption.
    bool WhileBusy(QPushButton* captioned, bool stoppable, const std::function<Job()>& prepare);
    // Turns "Schließen" into "Abbrechen" and shows the time on the bar.
    void OfferStop();
    void ShowTimes();
    // What input reaches the window while work runs: "Abbrechen" and Esc where it can be stopped.
    bool AdmitWhileBusy(QWidget* receiver, QEvent* event);

    const AudioWork& work_;
    FileDialog OpenDialog1;
    FileDialog SaveDialog1;
    QPushButton* captioned_ = nullptr;   // the button whose caption shows the progress, if any
    std::string warning_;                // of the conversion under way
    QueuedProgress* running_ = nullptr;  // the work under way, if any
    bool stoppable_ = false;             // of the work under way
    bool closeWhenDone_ = false;         // a close asked for while work ran
    QElapsedTimer workClock_;
    QTimer timesTicker_;  // the time gone on the bar, while it grows
    std::optional<PlayerRow> player_;
    LengthLookup writtenLengths_;
    bool keptBeforeStraightening_ = false;  // "Tonhöhe halten" before "Tempo begradigen" took it
};
