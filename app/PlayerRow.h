// The converter window's player: "Anhören" plays Quelldatei as the copy will sound (the work's
// player), from where the slider stands, following "Tonhöhe halten" and the tempo fields once
// what is typed there is a tempo and has settled; where the fields hold no tempi it plays the song
// as it is and says so. The slider shows the position (arrow keys a second, page keys ten, a click
// goes where it is) and the copy's time beside it, the song's length known as soon as Quelldatei
// names one. For practising a passage: the song's overview (its waveform as soon as the song is
// named, then its beats, made aside; the play head; a click seeks, a drag chooses the loop);
// "Schleife" plays the loop round and round; "Steigern" moves Zielgeschwindigkeit by BPM per step
// every so many passes toward Ausgangsgeschwindigkeit, the field showing it while it plays (and
// the start again once stopped); "Klick" clicks on the beats found, else on a grid of the source
// tempo from the loop's start. Space plays and stops, `[` and `]` put the loop's ends at the play
// head. The controls are the window's; `work` must outlive the row.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AudioWork.h"
#include "app/LengthLookup.h"
#include "app/OverviewLookup.h"
#include "app/PlayedTempi.h"
#include "app/SongOverview.h"
#include "platform/qt/CallQueue.h"

class PlayerRow : public QObject, public PlaybackSink {
public:
    struct Controls {
        QLineEdit* source;
        QLineEdit* sourceTempo;
        QLineEdit* targetTempo;
        QCheckBox* keepPitch;
        QPushButton* listen;
        QSlider* slider;
        QLabel* time;
        QLabel* note;  // "Tempo unverändert"
        SongOverview* overview;
        QCheckBox* loop;
        QCheckBox* steps;
        QLineEdit* stepBpm;
        QLineEdit* stepPasses;
        QCheckBox* click;
        QPushButton* write;  // "Pitch it!", whose tooltip says what it writes
    };
    PlayerRow(const AudioWork& work, const Controls& controls);

    // Quelldatei was chosen whole (a dialog, a drop): its length and overview are looked up at
    // once rather than once typing has settled.
    void SourceChosen();
    // "Anhören": plays, or stops what plays.
    void Listen();
    void Stop();
    void SetLoopStartHere();
    void SetLoopEndHere();
    // The passage "Pitch it!" writes instead of the whole song: the loop, where "Schleife" is
    // checked and one is set.
    std::optional<Passage> LoopToWrite() const;
    // Its inputs, which the window disables while it works.
    std::vector<QWidget*> Inputs() const;

    // The player's news, from its threads: handed to the window's own.
    void Position(int64_t sourceFrame) override;
    void Ended() override;
    void Failed(const std::string& message) override;
    void PassBegun(int64_t pass, double targetTempo) override;

private:
    // The tempo fields' tempi, once typing has settled: heard while playing where they are tempi.
    void TypingSettled();
    void SourceChanged();
    void LengthFound(const std::string& path, SongLength length);
    void TakeLength(SongLength length);
    // The slider counts milliseconds of the source, so that a song of any length fits it.
    int64_t FrameAt(int64_t sliderValue) const;
    int SliderAt(int64_t frame) const;
    void SeekTo(int64_t frame);
    void ShowPlayed(int64_t sourceFrame);
    int64_t PlayHead() const;
    void ChooseLoop(std::optional<Passage> loop);
    bool Playing() const;
    // What the player is told of the loop, the trainer and the click, as the controls now are.
    void TellLoop();
    void ShowWhatIsWritten();
    void TellSteps();
    void TellClick();
    std::optional<ClickBeats> ClickOn() const;

    const AudioWork& work_;
    Controls c_;
    CallQueue fromPlayer_;                // its news; outlives the player
    std::unique_ptr<SongPlayer> player_;  // made at the first "Anhören"
    std::optional<Tempi> playedTempi_;    // none: the song as it is
    QTimer typingSettles_;                // of the tempo fields
    QTimer sourceSettles_;                // of Quelldatei, before its length is looked up
    SongLength length_;                   // of the source named, once known
    std::optional<int64_t> seekedTo_;     // until the player reports from there
    std::optional<Passage> loop_;         // chosen, whether or not "Schleife" is checked
    std::vector<int64_t> beats_;          // found in the source, as frames
    std::optional<QString> stepsFrom_;    // Zielgeschwindigkeit before the trainer moved it
    LengthLookup sourceLengths_;
    OverviewLookup overviews_;
};
