// The converter window: source and target file, source and target tempo, and "Pitch it!", which
// converts with its progress on the bar and on the button, keeping the pitch when "Tonhöhe
// halten" is checked (unchecked at each opening); with "Tempo begradigen" (unchecked at each
// opening too) it straightens the source to the target tempo instead, the pitch kept and the
// source tempo not read. "Erkennen" proposes the source tempo
// from the source file itself, with its progress on the bar. A file dropped on Zieldatei becomes
// the target, dropped anywhere else the source. Both are the work of `work`, which
// must outlive the window. "Anhören" plays the source as the copy will sound (the work's player),
// from where the slider stands, following "Tonhöhe halten" and the tempo fields once what is typed
// there is a tempo and has settled; where the fields hold no tempi it plays the song as it is and
// says so. The slider shows the position (arrow keys a second, page keys ten, a click goes where
// it is) and the copy's time beside it, the song's length known as soon as Quelldatei names one.
// After a copy is written the bar names it with its length. Created hidden; the main window shows
// it modally. Its fields keep their contents between showings. Conversions and detections run on a
// worker thread while the window stays alive; all but the plain WAV speed change can be stopped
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
#include "app/PlayedTempi.h"
#include "app/QueuedProgress.h"
#include "converter/ProgressSink.h"
#include "platform/qt/CallQueue.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Form.h"
#include "ui_Unit2.h"

class TForm2 : public Form, public ProgressSink, public PlaybackSink, private Ui::TForm2 {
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

    // The player's news, from its threads: handed to the window's own.
    void Position(int64_t sourceFrame) override;
    void Ended() override;
    void Failed(const std::string& message) override;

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
    void Button6Click();
    // The tempo fields' tempi, once typing has settled: heard while playing where they are tempi.
    void TypingSettled();
    void SourceChanged();
    void LengthFound(const std::string& path, SongLength length);
    void TakeLength(SongLength length);
    void WrittenLengthFound(const std::string& path, SongLength length);
    void StopPlaying();
    // The slider counts milliseconds of the source, so that a song of any length fits it.
    int64_t FrameAt(int64_t sliderValue) const;
    int SliderAt(int64_t frame) const;
    void SeekTo(int64_t frame);
    void ShowPlayed(int64_t sourceFrame);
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
    QTimer timesTicker_;                  // the time gone on the bar, while it grows
    CallQueue fromPlayer_;                // its news; outlives the player
    std::unique_ptr<SongPlayer> player_;  // made at the first "Anhören"
    std::optional<Tempi> playedTempi_;    // none: the song as it is
    QTimer typingSettles_;                // of the tempo fields
    QTimer sourceSettles_;                // of Quelldatei, before its length is looked up
    SongLength length_;                   // of the source named, once known
    std::optional<int64_t> seekedTo_;     // until the player reports from there
    LengthLookup sourceLengths_;
    LengthLookup writtenLengths_;
    bool keptBeforeStraightening_ = false;  // "Tonhöhe halten" before "Tempo begradigen" took it
};
