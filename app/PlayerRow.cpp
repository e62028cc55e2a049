/*
 * Keeps the window's controls, a player made on demand and two lookups in step. A changed source
 * stops playing, forgets the length, loop and beats, and after a pause asks both lookups, whose
 * answers fill length_ and beats_. Positions travel as source frames and become slider
 * milliseconds through length_.rate; a rate of 0 stands for a length not yet known. The Tell
 * methods pass settings on only once there is a player, so Listen calls them again before it
 * plays. News from the player is queued through fromPlayer_ before it touches a widget.
 */
#include "app/PlayerRow.h"

#include <QGuiApplication>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>
#include <cmath>

#include "meter/TempoText.h"
#include "platform/Exceptions.h"
#include "platform/TextToFloat.h"
#include "platform/TimeGoneAndLeft.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/SliderJumps.h"
#include "playback/PlaybackMessages.h"

namespace {

const char* const kListenCaption = "Anhören";
const char* const kStopCaption = "Stopp";
// Summary columns: a few for each pixel of the widget, whatever width it is drawn at.
constexpr int kSummaryColumns = 2048;

// Seconds as "m:ss".
QString Shown(double seconds) {
    // The fraction is cut, not rounded: 59.9 counts as 59 seconds. Negative times count as 0.
    return QString::fromStdString(
        MinutesAndSeconds(static_cast<long long>(std::max(0.0, seconds))));
}

// A field's number where it is one, else none.
std::optional<double> NumberIn(const QLineEdit* field) {
    try {
        const double value = TextToFloat(field->text().toStdString());
        // Text that parses to an infinity or NaN counts as no number, so callers need only check
        // the range.
        if (std::isfinite(value)) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

PlayerRow::PlayerRow(const AudioWork& work, const Controls& controls)
    : work_(work),
      c_(controls),
      sourceLengths_(
          work, [this](const std::string& path, SongLength length) { LengthFound(path, length); }),
      overviews_(
          work, kSummaryColumns,
          [this](const std::string& path, std::shared_ptr<const PeakSummary> summary) {
              if (path != c_.source->text().toStdString()) return;
              c_.overview->SetSummary(std::move(summary));
          },
          [this](const std::string& path, std::vector<double> beats) {
              // Beats come in seconds and are kept as frames, which takes the rate: 1.5 s at 44100
              // is frame 66150.
              if (path != c_.source->text().toStdString() || length_.rate <= 0) return;
              beats_.clear();
              for (const double seconds : beats)
                  beats_.push_back(std::llround(seconds * length_.rate));
              c_.overview->SetBeats(beats_);
              TellClick();
          }) {
    c_.listen->setText(QString::fromUtf8(kListenCaption));
    connect(c_.source, &QLineEdit::textChanged, this, [this] { SourceChanged(); });
    sourceSettles_.setSingleShot(true);
    // Each change starts the wait anew, so a name typed letter by letter is looked up once, 300 ms
    // after the last letter.
    sourceSettles_.setInterval(300);
    connect(&sourceSettles_, &QTimer::timeout, this, [this] { SourceChosen(); });
    // What is typed is heard once it has settled: Enter, leaving the field, or a pause.
    typingSettles_.setSingleShot(true);
    typingSettles_.setInterval(500);
    connect(&typingSettles_, &QTimer::timeout, this, [this] { TypingSettled(); });
    for (QLineEdit* tempo : {c_.sourceTempo, c_.targetTempo}) {
        connect(tempo, &QLineEdit::textChanged, this, [this] { typingSettles_.start(); });
        connect(tempo, &QLineEdit::editingFinished, this, [this] {
            // Otherwise the pending timeout would settle the same text a second time.
            typingSettles_.stop();
            TypingSettled();
        });
    }
    connect(c_.keepPitch, &QCheckBox::toggled, this, [this](bool kept) {
        if (Playing()) player_->SetPitch(kept ? PlayedPitch::kKept : PlayedPitch::kFollowsTempo);
    });
    connect(c_.loop, &QCheckBox::toggled, this, [this] { TellLoop(); });
    connect(c_.steps, &QCheckBox::toggled, this, [this] { TellSteps(); });
    for (QLineEdit* step : {c_.stepBpm, c_.stepPasses})
        connect(step, &QLineEdit::textChanged, this, [this] { TellSteps(); });
    connect(c_.click, &QCheckBox::toggled, this, [this] { TellClick(); });
    QSlider* slider = c_.slider;
    JumpWhereClicked(*slider);
    slider->setSingleStep(1000);
    slider->setPageStep(10000);
    // Keys and the wheel seek at once; a press or a drag where the button is let go (a press on
    // the groove moves the handle before the slider counts as held).
    connect(slider, &QSlider::actionTriggered, this, [this, slider](int action) {
        if (action == QAbstractSlider::SliderMove &&
            (slider->isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton))
            return;
        // Qt emits actionTriggered before the slider's value follows, so the new place is in
        // sliderPosition; value would still give the old one.
        SeekTo(FrameAt(slider->sliderPosition()));
    });
    connect(slider, &QSlider::sliderReleased, this,
            [this, slider] { SeekTo(FrameAt(slider->value())); });
    // While dragged, only the time and the play head follow; the seek comes with the release.
    connect(slider, &QSlider::sliderMoved, this, [this](int at) { ShowPlayed(FrameAt(at)); });
    c_.overview->OnSeek([this](int64_t frame) {
        {
            const QSignalBlocker quiet(c_.slider);
            c_.slider->setValue(SliderAt(frame));
        }
        // Seeks to the frame itself, not to the slider's value, which is cut to a whole
        // millisecond.
        SeekTo(frame);
    });
    c_.overview->OnLoopChosen([this](Passage loop) { ChooseLoop(loop); });
}

std::vector<QWidget*> PlayerRow::Inputs() const {
    return {c_.listen, c_.slider,  c_.overview,   c_.loop,
            c_.steps,  c_.stepBpm, c_.stepPasses, c_.click};
}

void PlayerRow::SourceChosen() {
    // Setting the field's text has started this timer through SourceChanged; left running, it
    // would ask both lookups again.
    sourceSettles_.stop();
    const std::string path = c_.source->text().toStdString();
    sourceLengths_.Ask(path);
    overviews_.Ask(path);
}

bool PlayerRow::Playing() const { return player_ && player_->playing(); }

void PlayerRow::Listen() {
    if (Playing()) return Stop();
    // Read before anything is changed: a text that is no number raises here, and the row stays as
    // it was.
    const std::optional<Tempi> tempi =
        PlayedTempi(c_.sourceTempo->text().toStdString(), c_.targetTempo->text().toStdString());
    if (!player_) player_ = work_.MakePlayer(*this);
    if (!player_) throw Exception(playback_messages::kNoAudioOutput);
    TellLoop();
    TellSteps();
    TellClick();
    // Equal tempi give a ratio of 1, the song as it is. playedTempi_ still gets the empty value,
    // so that the note can say so.
    const Tempi played = tempi.value_or(Tempi{1, 1});
    // Must be read before TakeLength, which puts the slider back to 0.
    const int64_t start = FrameAt(c_.slider->value());
    player_->Play(c_.source->text().toStdString(), played.first, played.second,
                  c_.keepPitch->isChecked() ? PlayedPitch::kKept : PlayedPitch::kFollowsTempo);
    playedTempi_ = tempi;
    // Remembered so that Stop can undo what the trainer writes into the field.
    stepsFrom_ = c_.targetTempo->text();
    TakeLength({player_->frames(), player_->rate()});
    c_.listen->setText(kStopCaption);
    const QSignalBlocker quiet(c_.slider);
    // A loop starts at its start; the song where the slider stands.
    const std::optional<Passage> loop = LoopToWrite();
    const bool fromStart = loop || start <= 0 || start >= length_.frames;
    if (!fromStart) player_->Seek(start);
    const int64_t at = loop ? loop->start : fromStart ? 0 : start;
    c_.slider->setValue(SliderAt(at));
    ShowPlayed(at);
}

void PlayerRow::TypingSettled() {
    const std::optional<Tempi> typed =
        TypedTempi(c_.sourceTempo->text().toStdString(), c_.targetTempo->text().toStdString());
    TellClick();  // a grid follows the source tempo
    if (!Playing()) {
        playedTempi_ = typed;  // what "Anhören" would play
        return ShowPlayed(FrameAt(c_.slider->value()));
    }
    // Also the way out after PassBegun has written the trainer's tempo into the field: it equals
    // playedTempi_ by then, so the tempi are not set again.
    if (!typed || typed == playedTempi_) return;  // not a tempo (yet): what plays goes on
    playedTempi_ = typed;
    stepsFrom_ = c_.targetTempo->text();  // what the user typed stays once playing stops
    player_->SetTempi(typed->first, typed->second);
    ShowPlayed(FrameAt(c_.slider->value()));
}

void PlayerRow::SourceChanged() {
    // Stop comes first, while the old length still holds; the empty length after it resets the
    // slider's range and the time shown.
    Stop();
    TakeLength({});
    ShowPlayed(0);
    loop_.reset();
    beats_.clear();
    c_.overview->SetSong({});
    overviews_.Drop();
    sourceSettles_.start();
}

void PlayerRow::LengthFound(const std::string& path, SongLength length) {
    // A changed text does not withdraw the question asked of sourceLengths_, so an answer for the
    // former name can still come and is dropped here. While playing, the length the player gave
    // stands.
    if (path != c_.source->text().toStdString() || Playing()) return;
    TakeLength(length);
    ShowPlayed(0);
}

// The slider's range follows; it stands at the start.
void PlayerRow::TakeLength(SongLength length) {
    if (length.frames != length_.frames || length.rate != length_.rate) {
        // A length that differs is passed to the overview only while it has no summary; one
        // already drawn is left as it is.
        if (!c_.overview->HasSummary()) c_.overview->SetSong(length);
    }
    length_ = length;
    const QSignalBlocker quiet(c_.slider);
    c_.slider->setRange(0, SliderAt(length_.frames));
    c_.slider->setValue(0);
}

int64_t PlayerRow::FrameAt(int64_t sliderValue) const {
    // Milliseconds to frames: 1500 at a rate of 44100 is frame 66150. With no rate known every
    // position is frame 0.
    return length_.rate > 0 ? sliderValue * length_.rate / 1000 : 0;
}

int PlayerRow::SliderAt(int64_t frame) const {
    if (length_.rate <= 0) return 0;
    // Cut to whole milliseconds, so going there and back can lose a little: frame 100 at 44100
    // gives 2, and FrameAt makes that 88. The cap keeps the cast to int in range.
    return static_cast<int>(std::min<int64_t>(frame * 1000 / length_.rate, INT_MAX));
}

// Playing, it is heard from there; stopped, "Anhören" starts there.
void PlayerRow::SeekTo(int64_t frame) {
    ShowPlayed(frame);
    if (!Playing()) return;
    // Position drops reports from elsewhere while this is set; without it the slider would jump
    // back to the old place for a moment.
    seekedTo_ = frame;
    player_->Seek(frame);
}

void PlayerRow::Stop() {
    if (player_) player_->Stop();
    seekedTo_.reset();
    c_.listen->setText(QString::fromUtf8(kListenCaption));
    // Steps of the trainer end with its run: the next starts where this one did.
    if (stepsFrom_ && c_.targetTempo->text() != *stepsFrom_) {
        // Blocked, the restored text does not start typingSettles_, so playedTempi_ has to be
        // brought in line by hand below.
        const QSignalBlocker quiet(c_.targetTempo);
        c_.targetTempo->setText(*stepsFrom_);
        playedTempi_ =
            TypedTempi(c_.sourceTempo->text().toStdString(), c_.targetTempo->text().toStdString());
    }
    stepsFrom_.reset();
    const QSignalBlocker quiet(c_.slider);
    c_.slider->setValue(0);
    ShowPlayed(0);
}

int64_t PlayerRow::PlayHead() const { return FrameAt(c_.slider->value()); }

// The copy's time: where it plays and how long it is, at the tempi playing.
void PlayerRow::ShowPlayed(int64_t sourceFrame) {
    const bool known = length_.rate > 0;
    c_.note->setText(known && !playedTempi_ ? QString::fromUtf8("Tempo unverändert") : "");
    // Stopped at the very start, no play head is drawn.
    c_.overview->SetPlayHead(known && (Playing() || sourceFrame > 0) ? std::optional(sourceFrame)
                                                                     : std::nullopt);
    if (!known) return c_.time->setText("0:00 / 0:00");
    // The copy's time is the source's times source tempo over target tempo: from 120 to 60 BPM the
    // factor is 2, and a song of 3:00 is shown as 6:00.
    const double stretch = playedTempi_ ? playedTempi_->first / playedTempi_->second : 1;
    c_.time->setText(Shown(static_cast<double>(sourceFrame) / length_.rate * stretch) + " / " +
                     Shown(static_cast<double>(length_.frames) / length_.rate * stretch));
}

void PlayerRow::SetLoopStartHere() {
    if (length_.frames <= 0) return;
    const int64_t start = c_.overview->Snapped(PlayHead());
    // An end that still lies behind the new start is kept, else the song's end is taken: with a
    // loop from 10 s to 20 s, a start at 25 s loops from there to the end. A start at the song's
    // very end leaves no loop.
    const int64_t end = loop_ && loop_->end > start ? loop_->end : length_.frames;
    ChooseLoop(end > start ? std::optional(Passage{start, end}) : std::nullopt);
}

void PlayerRow::SetLoopEndHere() {
    if (length_.frames <= 0) return;
    const int64_t end = c_.overview->Snapped(PlayHead());
    // The mirror case: with a loop from 10 s to 20 s, an end set at 5 s loops from 0 to 5 s. An
    // end at frame 0 clears the loop.
    const int64_t start = loop_ && loop_->start < end ? loop_->start : 0;
    ChooseLoop(end > start ? std::optional(Passage{start, end}) : std::nullopt);
}

void PlayerRow::ChooseLoop(std::optional<Passage> loop) {
    loop_ = loop;
    c_.overview->SetLoop(loop_);
    TellLoop();
    TellClick();  // a grid starts at the loop
}

std::optional<Passage> PlayerRow::LoopToWrite() const {
    // loop_ itself is kept when the box is unchecked, so checking it again brings the same passage
    // back.
    if (!c_.loop->isChecked()) return std::nullopt;
    return loop_;
}

void PlayerRow::TellLoop() {
    ShowWhatIsWritten();
    if (player_) player_->SetLoop(LoopToWrite());
}

void PlayerRow::ShowWhatIsWritten() {
    const std::optional<Passage> loop = LoopToWrite();
    if (!loop || length_.rate <= 0) return c_.write->setToolTip("");
    const auto time = [&](int64_t frame) {
        return QString::fromStdString(MinutesAndSeconds(frame / length_.rate));
    };
    c_.write->setToolTip(
        QString::fromUtf8(
            "Schreibt nur die Schleife von %1 bis %2, einmal, in den Tempi der Felder")
            .arg(time(loop->start), time(loop->end)));
}

void PlayerRow::TellSteps() {
    if (!player_) return;
    const std::optional<double> bpm = NumberIn(c_.stepBpm);
    const std::optional<double> passes = NumberIn(c_.stepPasses);
    // The bounds on passes keep the cast below in range; it cuts fractions, so 2.7 passes count as
    // 2. A field left empty or half typed turns the steps off without an error.
    const bool valid = bpm && *bpm > 0 && passes && *passes >= 1 && *passes <= INT_MAX;
    player_->SetSpeedSteps(c_.steps->isChecked() && valid
                               ? std::optional(SpeedSteps{*bpm, static_cast<int>(*passes)})
                               : std::nullopt);
}

std::optional<ClickBeats> PlayerRow::ClickOn() const {
    if (!c_.click->isChecked() || length_.rate <= 0) return std::nullopt;
    if (!beats_.empty()) return ClickBeats{beats_};
    // Without beats found, a grid of the source tempo from the loop's start (or the song's).
    const std::optional<double> bpm = NumberIn(c_.sourceTempo);
    // The lower bound also keeps the beat positive and finite, without which the loop below would
    // not end.
    if (!bpm || !(*bpm >= 1 && *bpm <= 1000)) return std::nullopt;
    const double beat = 60.0 / *bpm * length_.rate;
    const double first = loop_ ? static_cast<double>(loop_->start) : 0;
    ClickBeats grid;
    // Starts at the loop start's remainder, so the grid covers the whole song and still hits that
    // start: at 120 BPM and 44100 a beat is 22050 frames, and a loop from 100000 gives 11800,
    // 33850 and so on up to 100000. Rounding happens only on storing, so it does not add up.
    for (double at = std::fmod(first, beat); at < static_cast<double>(length_.frames); at += beat)
        grid.frames.push_back(std::llround(at));
    return grid;
}

void PlayerRow::TellClick() {
    if (player_) player_->SetClick(ClickOn());
}

void PlayerRow::Position(int64_t sourceFrame) {
    fromPlayer_.Post([this, sourceFrame] {
        if (!Playing() || c_.slider->isSliderDown()) return;
        // Until a seek is heard, the player still reports from before it.
        if (seekedTo_) {
            const int64_t rate = length_.rate;
            // From a tenth of a second before the target to five seconds after it counts as
            // arrived: after a seek to 10 s, reports from 9.9 s to 15 s are taken and one from 60
            // s is dropped.
            if (sourceFrame < *seekedTo_ - rate / 10 || sourceFrame > *seekedTo_ + 5 * rate) return;
            seekedTo_.reset();
        }
        const QSignalBlocker quiet(c_.slider);
        c_.slider->setValue(SliderAt(sourceFrame));
        ShowPlayed(sourceFrame);
    });
}

void PlayerRow::PassBegun(int64_t, double targetTempo) {
    fromPlayer_.Post([this, targetTempo] {
        if (!Playing() || !c_.steps->isChecked()) return;
        const std::optional<Tempi> typed =
            TypedTempi(c_.sourceTempo->text().toStdString(), c_.targetTempo->text().toStdString());
        if (!typed || typed->second == targetTempo) return;
        // What plays first, so that the field's settling finds nothing new to play.
        playedTempi_ = Tempi{typed->first, targetTempo};
        // stepsFrom_ is left alone, so that Stop puts back the tempo from before the steps.
        c_.targetTempo->setText(QString::fromStdString(TempoText(targetTempo)));
    });
}

void PlayerRow::Ended() {
    fromPlayer_.Post([this] { Stop(); });
}

void PlayerRow::Failed(const std::string& message) {
    fromPlayer_.Post([this, message] {
        // Stopped first, so that the row is at rest by the time the error is handled.
        Stop();
        RunHandler([&] { throw Exception(message); });
    });
}
