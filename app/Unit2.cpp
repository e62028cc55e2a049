#include "app/Unit2.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "meter/TempoText.h"
#include "platform/Exceptions.h"
#include "platform/TextToFloat.h"
#include "platform/TimeGoneAndLeft.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/QuestionBox.h"
#include "platform/qt/SliderJumps.h"
#include "platform/qt/WindowsLook.h"
#include "platform/qt/WorkAside.h"
#include "playback/PlaybackMessages.h"
#include "straighten/StraighteningMessages.h"
#include "straighten/TargetLevel.h"

namespace {

constexpr int kOuterWidth = 409;
constexpr int kOuterHeight = 292;
const char* const kStartCaption = "Pitch it!";
const char* const kCloseCaption = "Schließen";
const char* const kStopWorkCaption = "Abbrechen";
const char* const kStraightenAnyway = "Trotzdem begradigen?";
const char* const kListenCaption = "Anhören";
const char* const kStopCaption = "Stopp";

// Seconds as "m:ss".
QString MinutesAndSeconds(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    return QString("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0'));
}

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
      sourceLengths_(
          work, [this](const std::string& path, SongLength length) { LengthFound(path, length); }),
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
    OnClick(Button6, [this] { Button6Click(); });
    Button6->setText(QString::fromUtf8(kListenCaption));
    connect(Edit1, &QLineEdit::textChanged, this, [this] { SourceChanged(); });
    sourceSettles_.setSingleShot(true);
    sourceSettles_.setInterval(300);
    connect(&sourceSettles_, &QTimer::timeout, this,
            [this] { sourceLengths_.Ask(Edit1->text().toStdString()); });
    // What is typed is heard once it has settled: Enter, leaving the field, or a pause.
    typingSettles_.setSingleShot(true);
    typingSettles_.setInterval(500);
    connect(&typingSettles_, &QTimer::timeout, this, [this] { TypingSettled(); });
    for (QLineEdit* tempo : {Edit3, Edit4}) {
        connect(tempo, &QLineEdit::textChanged, this, [this] { typingSettles_.start(); });
        connect(tempo, &QLineEdit::editingFinished, this, [this] {
            typingSettles_.stop();
            TypingSettled();
        });
    }
    // Straightening always keeps the pitch; unchecked, the box is as it was.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool straighten) {
        if (straighten) keptBeforeStraightening_ = CheckBox1->isChecked();
        CheckBox1->setChecked(straighten || keptBeforeStraightening_);
        CheckBox1->setEnabled(!straighten && CheckBox2->isEnabled());
    });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool kept) {
        if (player_ && player_->playing())
            player_->SetPitch(kept ? PlayedPitch::kKept : PlayedPitch::kFollowsTempo);
    });
    JumpWhereClicked(*TrackBar1);
    TrackBar1->setSingleStep(1000);
    TrackBar1->setPageStep(10000);
    // Keys and the wheel seek at once; a press or a drag where the button is let go (a press on
    // the groove moves the handle before the slider counts as held).
    connect(TrackBar1, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove &&
            (TrackBar1->isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton))
            return;
        SeekTo(FrameAt(TrackBar1->sliderPosition()));
    });
    connect(TrackBar1, &QSlider::sliderReleased, this,
            [this] { SeekTo(FrameAt(TrackBar1->value())); });
    connect(TrackBar1, &QSlider::sliderMoved, this, [this](int at) { ShowPlayed(FrameAt(at)); });
    OnFileDrop(
        [this](QWidget* at, const QString& path) { (at == Edit2 ? Edit2 : Edit1)->setText(path); });
    timesTicker_.setInterval(1000);
    connect(&timesTicker_, &QTimer::timeout, this, [this] { ShowTimes(); });
}

void TForm2::SetSourceFile(const QString& path) { Edit1->setText(path); }

void TForm2::SetSourceTempoText(const std::string& text) {
    Edit3->setText(QString::fromStdString(text));
}

void TForm2::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {  // each opening starts as a speed change
        CheckBox2->setChecked(false);
        CheckBox1->setChecked(false);
    }
    Form::showEvent(event);
}

void TForm2::hideEvent(QHideEvent* event) {
    StopPlaying();
    Form::hideEvent(event);
}

void TForm2::Button1Click() {
    if (OpenDialog1.Execute(this)) Edit1->setText(OpenDialog1.FileName());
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
    if (stoppable_) StopWork();
    event->ignore();
}

void TForm2::StopWork() {
    if (running_) running_->Stop();
}

bool TForm2::WhileBusy(QPushButton* captioned, bool stoppable,
                       const std::function<Job()>& prepare) {
    SetInputsEnabled(false);
    captioned_ = captioned;
    ProgressBar1->setTextVisible(false);  // the last copy's name goes
    ProgressBar1->setFormat("%p%");
    // Whatever happens, the window stays usable: an error or a stop leaves it as a finished run
    // does, and an error then reaches the error box.
    struct Restore {
        TForm2& form;
        ~Restore() {
            form.running_ = nullptr;
            form.stoppable_ = false;
            form.timesTicker_.stop();
            form.ProgressBar1->setTextVisible(false);
            form.Button4->setText(QString::fromUtf8(kCloseCaption));
            form.Finished();
            form.captioned_ = nullptr;
            form.SetInputsEnabled(true);
            if (std::exchange(form.closeWhenDone_, false)) form.close();
        }
    } restore{*this};
    const Job job = prepare();
    CallQueue toWindow;
    QueuedProgress progress(toWindow, *this);
    running_ = &progress;
    workClock_.start();
    if (stoppable) OfferStop();
    try {
        RunAside(
            *this, toWindow, [&] { job(progress); },
            [this](QWidget* receiver, QEvent* event) { return AdmitWhileBusy(receiver, event); });
    } catch (const WorkStopped&) {
        return false;
    }
    return true;
}

void TForm2::OfferStop() {
    stoppable_ = true;
    Button4->setText(QString::fromUtf8(kStopWorkCaption));
    Button4->setEnabled(true);
    ShowTimes();
    timesTicker_.start();
    if (closeWhenDone_) StopWork();
}

void TForm2::ShowTimes() {
    const auto gone = std::chrono::seconds(workClock_.elapsed() / 1000);
    ProgressBar1->setFormat(QString::fromStdString(TimeGoneAndLeft(gone, ProgressBar1->value())));
    ProgressBar1->setTextVisible(true);
}

bool TForm2::AdmitWhileBusy(QWidget* receiver, QEvent* event) {
    if (!stoppable_) return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        StopWork();
        return false;
    }
    return receiver == Button4;
}

void TForm2::Button3Click() {
    StopPlaying();
    if (CheckBox2->isChecked() && !TargetAtTheSongsLevel()) return;
    warning_.clear();
    const bool ended = WhileBusy(Button3, false, [this]() -> Job {
        if (CheckBox2->isChecked()) {  // the source's own tempo is the song's business
            // Without a target, the song's own mean tempo.
            const std::string typed = Edit4->text().toStdString();
            const bool none = typed.find_first_not_of(' ') == std::string::npos;
            const double targetTempo = none ? 0 : TextToFloat(typed);
            if (!none && !(targetTempo > 0 && std::isfinite(targetTempo)))
                throw Exception(straightening_messages::kTargetTempoNotPositive);
            return [this, source = Edit1->text().toStdString(),
                    target = Edit2->text().toStdString(), targetTempo](ProgressSink& sink) {
                work_.StraightenTempo(source, target, targetTempo, sink);
            };
        }
        const double sourceTempo = TextToFloat(Edit3->text().toStdString());
        const double targetTempo = TextToFloat(Edit4->text().toStdString());
        const Pitch pitch = CheckBox1->isChecked() ? Pitch::kKept : Pitch::kFollowsTempo;
        return [this, source = Edit1->text().toStdString(), target = Edit2->text().toStdString(),
                sourceTempo, targetTempo, pitch](ProgressSink& sink) {
            work_.ConvertWaveTempo(source, target, sourceTempo, targetTempo, sink, pitch);
        };
    });
    if (ended) writtenLengths_.Ask(Edit2->text().toStdString());
    if (ended && !warning_.empty()) throw Exception("Warnung: " + warning_);
}

bool TForm2::TargetAtTheSongsLevel() {
    // The song's tempo as Ausgangsgeschwindigkeit holds it ("Erkennen"'s, or typed); where it
    // holds none, the straightening warns once it has counted the beats.
    const std::optional<Tempi> tempi =
        TypedTempi(Edit3->text().toStdString(), Edit4->text().toStdString());
    if (!tempi) return true;
    const std::optional<std::string> words = AnotherLevel(tempi->second, tempi->first);
    return !words || AskYesNo(*words + ". " + kStraightenAnyway);
}

void TForm2::Button5Click() {
    StopPlaying();
    TempoEstimate estimate{};
    const bool ended = WhileBusy(nullptr, true, [this, &estimate]() -> Job {
        return [this, &estimate, path = Edit1->text().toStdString()](ProgressSink& sink) {
            estimate = work_.DetectTempo(path, sink);
        };
    });
    if (ended) Edit3->setText(QString::fromStdString(TempoText(estimate.bpm)));
}

void TForm2::SetInputsEnabled(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Edit4, CheckBox2, Button1, Button2,
                                         Button3, Button4, Button5, Button6, TrackBar1})
        control->setEnabled(enabled);
    CheckBox1->setEnabled(enabled && !CheckBox2->isChecked());
}

void TForm2::Button6Click() {
    if (player_ && player_->playing()) return StopPlaying();
    const std::optional<Tempi> tempi =
        PlayedTempi(Edit3->text().toStdString(), Edit4->text().toStdString());
    if (!player_) player_ = work_.MakePlayer(*this);
    if (!player_) throw Exception(playback_messages::kNoAudioOutput);
    const Tempi played = tempi.value_or(Tempi{1, 1});
    const int64_t start = FrameAt(TrackBar1->value());
    player_->Play(Edit1->text().toStdString(), played.first, played.second,
                  CheckBox1->isChecked() ? PlayedPitch::kKept : PlayedPitch::kFollowsTempo);
    playedTempi_ = tempi;
    TakeLength({player_->frames(), player_->rate()});
    Button6->setText(kStopCaption);
    const QSignalBlocker quiet(TrackBar1);
    const bool fromStart = start <= 0 || start >= length_.frames;
    if (!fromStart) player_->Seek(start);
    TrackBar1->setValue(fromStart ? 0 : SliderAt(start));
    ShowPlayed(fromStart ? 0 : start);
}

void TForm2::TypingSettled() {
    const std::optional<Tempi> typed =
        TypedTempi(Edit3->text().toStdString(), Edit4->text().toStdString());
    if (!player_ || !player_->playing()) {
        playedTempi_ = typed;  // what "Anhören" would play
        return ShowPlayed(FrameAt(TrackBar1->value()));
    }
    if (!typed || typed == playedTempi_) return;  // not a tempo (yet): what plays goes on
    playedTempi_ = typed;
    player_->SetTempi(typed->first, typed->second);
    ShowPlayed(FrameAt(TrackBar1->value()));
}

void TForm2::SourceChanged() {
    StopPlaying();
    TakeLength({});
    ShowPlayed(0);
    sourceSettles_.start();
}

void TForm2::LengthFound(const std::string& path, SongLength length) {
    if (path != Edit1->text().toStdString() || (player_ && player_->playing())) return;
    TakeLength(length);
    ShowPlayed(0);
}

// The slider's range follows; it stands at the start.
void TForm2::TakeLength(SongLength length) {
    length_ = length;
    const QSignalBlocker quiet(TrackBar1);
    TrackBar1->setRange(0, SliderAt(length_.frames));
    TrackBar1->setValue(0);
}

void TForm2::WrittenLengthFound(const std::string& path, SongLength length) {
    if (length.rate <= 0) return;
    ProgressBar1->setFormat(
        QString::fromUtf8("„%1“ geschrieben (%2)")
            .arg(QFileInfo(QString::fromStdString(path)).fileName(),
                 MinutesAndSeconds(static_cast<double>(length.frames) / length.rate)));
    ProgressBar1->setTextVisible(true);
}

int64_t TForm2::FrameAt(int64_t sliderValue) const {
    return length_.rate > 0 ? sliderValue * length_.rate / 1000 : 0;
}

int TForm2::SliderAt(int64_t frame) const {
    if (length_.rate <= 0) return 0;
    return static_cast<int>(std::min<int64_t>(frame * 1000 / length_.rate, INT_MAX));
}

// Playing, it is heard from there; stopped, "Anhören" starts there.
void TForm2::SeekTo(int64_t frame) {
    ShowPlayed(frame);
    if (!player_ || !player_->playing()) return;
    seekedTo_ = frame;
    player_->Seek(frame);
}

void TForm2::StopPlaying() {
    if (player_) player_->Stop();
    seekedTo_.reset();
    Button6->setText(QString::fromUtf8(kListenCaption));
    const QSignalBlocker quiet(TrackBar1);
    TrackBar1->setValue(0);
    ShowPlayed(0);
}

// The copy's time: where it plays and how long it is, at the tempi playing.
void TForm2::ShowPlayed(int64_t sourceFrame) {
    const bool known = length_.rate > 0;
    StaticText8->setText(known && !playedTempi_ ? QString::fromUtf8("Tempo unverändert") : "");
    if (!known) return StaticText7->setText("0:00 / 0:00");
    const double stretch = playedTempi_ ? playedTempi_->first / playedTempi_->second : 1;
    StaticText7->setText(
        MinutesAndSeconds(static_cast<double>(sourceFrame) / length_.rate * stretch) + " / " +
        MinutesAndSeconds(static_cast<double>(length_.frames) / length_.rate * stretch));
}

void TForm2::Position(int64_t sourceFrame) {
    fromPlayer_.Post([this, sourceFrame] {
        if (!player_ || !player_->playing() || TrackBar1->isSliderDown()) return;
        // Until a seek is heard, the player still reports from before it.
        if (seekedTo_) {
            const int64_t rate = length_.rate;
            if (sourceFrame < *seekedTo_ - rate / 10 || sourceFrame > *seekedTo_ + 5 * rate) return;
            seekedTo_.reset();
        }
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(SliderAt(sourceFrame));
        ShowPlayed(sourceFrame);
    });
}

void TForm2::Ended() {
    fromPlayer_.Post([this] { StopPlaying(); });
}

void TForm2::Failed(const std::string& message) {
    fromPlayer_.Post([this, message] {
        StopPlaying();
        RunHandler([&] { throw Exception(message); });
    });
}

void TForm2::Report(int64_t percent) {
    ProgressBar1->setValue(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    if (captioned_) captioned_->setText(QString::number(percent) + "%");
    if (stoppable_) ShowTimes();
    ProgressBar1->repaint();
    if (captioned_) captioned_->repaint();
}

void TForm2::Warning(const std::string& message) { warning_ = message; }

void TForm2::PathChosen(ConversionPath path) {
    if (path != ConversionPath::kExact) OfferStop();
}

void TForm2::Finished() {
    Button3->setText(kStartCaption);
    ProgressBar1->setValue(0);
}
