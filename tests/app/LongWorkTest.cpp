// Long work in the converter window: its event loop runs while a conversion or detection does;
// every kind but the plain WAV speed change stops on "Abbrechen", Esc and the close box, keeping
// the old target; the plain speed change takes no input at all and runs to its end.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "platform/qt/QuestionBox.h"
#include "tests/app/ConverterWindowFixture.h"
#include "tests/support/DriftingSong.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/WaveBytes.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class StopBy { kAbbrechen, kEscape, kCloseBox };

struct Stopping {
    const char* name;
    StopBy by;
    bool detecting;  // "Erkennen" rather than "Pitch it!" with the pitch kept
};

void PrintTo(const Stopping& s, std::ostream* out) { *out << s.name; }

class StopsOnRequest : public ConverterWindowTest, public testing::WithParamInterface<Stopping> {
protected:
    void Stop(StopBy by) {
        switch (by) {
            case StopBy::kAbbrechen:
                QTest::mouseClick(Button("Button4"), Qt::LeftButton);
                break;
            case StopBy::kEscape: {
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : &converter, Qt::Key_Escape);
                break;
            }
            case StopBy::kCloseBox:
                converter.close();  // as the window manager's close asks
                break;
        }
    }
};

TEST_P(StopsOnRequest, KeepingTheOldTargetAndTheWindowAsBefore) {
    const Stopping& c = GetParam();
    const std::string source = folder / "in.wav", target = folder / "out.wav";
    if (c.detecting) {
        SongPattern song{126, 120};
        song.rate = 11025;
        WriteSound(source, MakeSong(song));
    } else {
        WriteBytes(source, CanonicalWave(TestFrames(30 * 44100)));
    }
    work.HoldPast(c.detecting ? 0 : 5);
    const Bytes old{'o', 'l', 'd'};
    WriteBytes(target, old);
    Fill(source, target, "99,000", "128");
    ShowActive(converter);
    KeepPitch()->setChecked(!c.detecting);

    // What the window does while the work runs, seen from a timer on its own thread.
    int ticks = 0, stoppedAt = -1;
    bool offeredStop = false, timesShown = false;
    Clock::time_point stopped;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        if (stoppedAt >= 0) return;
        offeredStop |= Button("Button4")->isEnabled() && Button("Button4")->text() == "Abbrechen";
        timesShown |=
            Bar()->isTextVisible() && QRegularExpression("^\\d+:\\d\\d(, noch \\d+:\\d\\d)?$")
                                          .match(Bar()->text())
                                          .hasMatch();
        // Once the loop has run a while and the progress has moved (the pitch-kept conversion
        // past its study pass), the work held there until the stop is asked for.
        if (ticks >= 5 && Bar()->value() >= (c.detecting ? 1 : 6)) {
            stoppedAt = Bar()->value();
            stopped = Clock::now();
            Stop(c.by);
            work.Release();
        }
    });
    watch.start();
    CapturedErrors errors;
    QTest::mouseClick(Button(c.detecting ? "Button5" : "Button3"), Qt::LeftButton);
    const auto latency = Clock::now() - stopped;
    watch.stop();

    ASSERT_GE(stoppedAt, 0)
        << "the work ended before the window's loop had run and the progress moved";
    EXPECT_TRUE(offeredStop);
    EXPECT_TRUE(timesShown) << Bar()->text().toStdString();
    EXPECT_LT(stoppedAt, 50) << "stopped long before the end";
    RecordProperty(
        "StopLatencyMs",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(latency).count()));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
    EXPECT_EQ(ReadBytes(target), old);
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.wav", "out.wav"})) << "no temporary";
    ExpectReady();
    EXPECT_EQ(Button("Button4")->text(), QString::fromUtf8("Schließen"));
    EXPECT_FALSE(Bar()->isTextVisible());
    EXPECT_EQ(Edit("Edit3")->text(), "99,000");  // no tempo proposed
    EXPECT_EQ(Edit("Edit4")->text(), "128");
    EXPECT_EQ(KeepPitch()->isChecked(), !c.detecting);
    EXPECT_EQ(converter.isVisible(), c.by != StopBy::kCloseBox);
    converter.close();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StopsOnRequest,
    testing::Values(Stopping{"AbbrechenKeepingPitch", StopBy::kAbbrechen, false},
                    Stopping{"EscapeKeepingPitch", StopBy::kEscape, false},
                    Stopping{"CloseBoxKeepingPitch", StopBy::kCloseBox, false},
                    Stopping{"AbbrechenDetecting", StopBy::kAbbrechen, true},
                    Stopping{"CloseBoxDetecting", StopBy::kCloseBox, true}),
    [](const testing::TestParamInfo<Stopping>& info) { return std::string(info.param.name); });

// "Tempo begradigen": the source straightened to Zielgeschwindigkeit, Ausgangsgeschwindigkeit not
// read, the work stoppable like every long one.
TEST_F(ConverterWindowTest, TempoBegradigenStraightensTheSourceToTheTargetTempo) {
    const std::string source = folder / "in.wav", target = folder / "out.wav";
    const std::vector<double> beats = DriftingBeats({0.5, 0.46, 20, 0.002, 0.8, 9});
    WriteSound(source, DriftingSong(beats));
    Fill(source, target, "kein Tempo", "124");
    ShowActive(converter);
    Straighten()->setChecked(true);
    bool offeredStop = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        offeredStop |= Button("Button4")->text() == "Abbrechen" && Button("Button4")->isEnabled();
    });
    watch.start();
    CapturedErrors errors;
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    watch.stop();
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
    EXPECT_TRUE(offeredStop);
    const std::vector<double> markers = MarkersIn(ReadSound(target));
    ASSERT_EQ(markers.size(), beats.size());
    const double period = 60.0 / 124;
    for (std::size_t i = 1; i < markers.size(); ++i)
        EXPECT_NEAR(markers[i] - markers[0], period * double(i), 0.02) << i;
    EXPECT_FALSE(KeepPitch()->isEnabled());  // still straightening
    Straighten()->setChecked(false);
    ExpectReady();
    converter.close();
}

// The straightening's own checks come before its beat pass and name only what it uses; without
// a target it takes the song's own mean tempo, as the command line does without --to.
TEST_F(ConverterWindowTest, TempoBegradigenChecksFirstAndWithoutATargetKeepsTheSongsMeanTempo) {
    const std::string source = folder / "in.wav", target = folder / "out.wav";
    const std::vector<double> beats = DriftingBeats({0.5, 0.46, 20, 0.002, 0.8, 9});
    WriteSound(source, DriftingSong(beats));
    ShowActive(converter);
    Straighten()->setChecked(true);
    const struct {
        std::string target;
        const char *tempo, *message;
    } refused[] = {
        {target, "0", "Die Zielgeschwindigkeit muss positiv und endlich sein."},
        {target, "-5", "Die Zielgeschwindigkeit muss positiv und endlich sein."},
        {(folder.path() / "none" / "out.wav").string(), "124", "Der Zielordner existiert nicht."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.tempo);
        Fill(source, c.target, "", c.tempo);
        std::vector<int> seen;
        PaintWatch watch;
        watch.onPaint = [&] { seen.push_back(Bar()->value()); };
        Bar()->installEventFilter(&watch);
        CapturedErrors errors;
        QTest::mouseClick(Button("Button3"), Qt::LeftButton);
        Bar()->removeEventFilter(&watch);
        EXPECT_EQ(errors.texts, QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](int value) { return value > 0; }))
            << "the beat pass ran first";
        EXPECT_FALSE(std::filesystem::exists(c.target));
    }
    Fill(source, target, "", "");
    CapturedErrors errors;
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
    const std::vector<double> markers = MarkersIn(ReadSound(target));
    ASSERT_EQ(markers.size(), beats.size());
    const double period = (beats.back() - beats.front()) / double(beats.size() - 1);
    for (std::size_t i = 1; i < markers.size(); ++i)
        EXPECT_NEAR(markers[i] - markers[0], period * double(i), 0.02) << i;
    Straighten()->setChecked(false);
    converter.close();
}

// A target at another level than the song's tempo in Ausgangsgeschwindigkeit: the window asks
// before any work, "Nein" leaves everything as it was, "Ja" straightens; where the field holds no
// tempo, nothing is asked.
TEST_F(ConverterWindowTest, TempoBegradigenAsksFirstForATargetAtAnotherLevel) {
    const std::string source = folder / "in.wav", target = folder / "out.wav";
    WriteSound(source, DriftingSong(DriftingBeats({0.5, 0.46, 12, 0.002, 0.8, 9})));
    ShowActive(converter);
    Straighten()->setChecked(true);
    QStringList asked;
    bool answer = false;
    SetQuestionPresenter([&](const QString& text) {
        asked << text;
        return answer;
    });
    const struct {
        const char *songTempo, *targetTempo;
        bool yes, asks;
    } cases[] = {{"62", "124", false, true},
                 {"62", "124", true, true},
                 {"", "62", true, false},
                 {"124", "130", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.songTempo) + " " + c.targetTempo + (c.yes ? " yes" : " no"));
        std::filesystem::remove(target);
        asked.clear();
        answer = c.yes;
        Fill(source, target, c.songTempo, c.targetTempo);
        CapturedErrors errors;
        QTest::mouseClick(Button("Button3"), Qt::LeftButton);
        ASSERT_EQ(asked.size(), c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(asked[0].toStdString(),
                      "Die Zielgeschwindigkeit 124 BPM ist weit vom Tempo des Lieds (62 BPM): die "
                      "Kopie wird viel schneller; gemeint war vielleicht 62 BPM. Trotzdem "
                      "begradigen?");
        }
        EXPECT_EQ(std::filesystem::exists(target), c.yes);
        if (std::string(c.songTempo).empty()) {
            // Asked nothing, the straightening itself says it once it knows the song's tempo.
            ASSERT_EQ(errors.texts.size(), 1);
            EXPECT_TRUE(errors.texts[0].startsWith("Warnung: Die Zielgeschwindigkeit 62 BPM"))
                << errors.texts[0].toStdString();
        }
    }
    SetQuestionPresenter({});
    Straighten()->setChecked(false);
    converter.close();
}

class PlainSpeedChange : public ConverterWindowTest {
protected:
    PlainSpeedChange() {
        WriteBytes(source, CanonicalWave(TestFrames(5 * 44100)));
        WriteBytes(target, Bytes{'o', 'l', 'd'});
    }
    QLineEdit* Field(const char* name) { return slow.findChild<QLineEdit*>(name); }
    QPushButton* Control(const char* name) { return slow.findChild<QPushButton*>(name); }
    QProgressBar* SlowBar() { return slow.findChild<QProgressBar*>("ProgressBar1"); }

    // Runs "Pitch it!" with `midway` called once, on the window's thread, while the bar is
    // between 20 and 80 (the work held there until then); then expects the whole copy.
    void ConvertWith(const std::function<void()>& midway) {
        for (const auto& [name, text] : {std::pair{"Edit1", source},
                                         {"Edit2", target},
                                         {"Edit3", std::string("120")},
                                         {"Edit4", std::string("150")}})
            Field(name)->setText(QString::fromStdString(text));
        bool sent = false;
        heldWork.HoldPast(20);
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const int value = SlowBar()->value();
            closeOffered |= Control("Button4")->isEnabled();
            if (!sent && value > 20 && value < 80) {
                sent = true;
                midway();
                heldWork.Release();
            }
        });
        watch.start();
        CapturedErrors errors;
        QTest::mouseClick(Control("Button3"), Qt::LeftButton);
        watch.stop();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
        EXPECT_EQ(ReadBytes(target).size(), 44u + 4u * (5 * 44100 * 4 / 5));  // ratio 1.25
    }

    const std::string source = folder / "in.wav", target = folder / "out.wav";
    HeldWork heldWork;
    TForm2 slow{heldWork};
    bool closeOffered = false;  // Button4 enabled at any time during the work
};

TEST_F(PlainSpeedChange, TakesNoClickKeyOrDropUntilItEnds) {
    ShowActive(slow);
    QCheckBox* keep = slow.findChild<QCheckBox*>("CheckBox1");
    const auto dropped = std::make_unique<QMimeData>();
    dropped->setUrls({QUrl::fromLocalFile("/music/other.flac")});
    int paints = 0;
    PaintWatch painted;
    painted.onPaint = [&] { ++paints; };
    ConvertWith([&] {
        Field("Edit1")->installEventFilter(&painted);
        Field("Edit1")->update();  // as when another window has lain over it
        QTest::mouseClick(Control("Button4"), Qt::LeftButton);  // "Schließen"
        QTest::mouseClick(keep, Qt::LeftButton);
        QTest::keyClick(&slow, Qt::Key_Escape);
        QTest::keyClick(&slow, Qt::Key_Return);  // the default button
        QTest::keyClicks(Field("Edit4"), "9");
        EXPECT_FALSE(DragAndDrop(slow, Field("Edit1")->geometry().center(), *dropped));
    });
    EXPECT_GE(paints, 1) << "repainted while it worked";
    Field("Edit1")->removeEventFilter(&painted);
    EXPECT_FALSE(closeOffered);
    EXPECT_TRUE(slow.isVisible());
    EXPECT_FALSE(keep->isChecked());
    EXPECT_EQ(Field("Edit1")->text().toStdString(), source);
    EXPECT_EQ(Field("Edit4")->text(), "150");
    EXPECT_EQ(Control("Button3")->text(), "Pitch it!");
    EXPECT_TRUE(Control("Button4")->isEnabled());
    slow.close();
}

// The close box waits for the end, as a window that runs the work itself would.
TEST_F(PlainSpeedChange, ClosesOnlyOnceItHasEnded) {
    ShowActive(slow);
    bool visibleAfterClose = false;
    ConvertWith([&] {
        slow.close();
        visibleAfterClose = slow.isVisible();
    });
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(slow.isVisible());
}

}  // namespace
