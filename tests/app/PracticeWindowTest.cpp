// Practising a passage in the converter window: the song's overview drawn as soon as Quelldatei
// names it, with its beats; a click on it seeks, a drag chooses the loop (on the beats, or with
// Shift where it was let go); "Pitch it!" writes the loop alone; [ and ] and Space; the trainer's
// tempo shown in Zielgeschwindigkeit while the loop plays, through a sound server of the test's
// own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include "analysis/DetectBeats.h"
#include "app/SongOverview.h"
#include "converter/ConvertWaveTempo.h"
#include "tests/app/ConverterWindowFixture.h"
#include "tests/support/PulseServer.h"
#include "tests/support/QtHelpers.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/SongMaker.h"
#include "tests/support/SoundSamples.h"

namespace {

constexpr int kRate = 44100;

class PracticeWindowTest : public ConverterWindowTest {
protected:
    PracticeWindowTest() {
        // Kick, snare and hi-hat at 120 BPM for 20 s, after a second of silence.
        WriteSound(song, MakeSong({.bpm = 120, .seconds = 20, .introSeconds = 1}));
    }

    SongOverview* Overview() { return converter.findChild<SongOverview*>("PaintBox2"); }
    QSlider* Slider() { return converter.findChild<QSlider*>("TrackBar1"); }
    QCheckBox* Box(const char* name) { return converter.findChild<QCheckBox*>(name); }
    QString Time() { return converter.findChild<QLabel*>("StaticText7")->text(); }

    static bool WaitUntil(const std::function<bool()>& done, int most = 60000) {
        for (int waited = 0; !done() && waited < most; waited += 20) QTest::qWait(20);
        return done();
    }

    // A drag on the overview from x `from` to x `to`.
    void Drag(int from, int to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const int y = Overview()->height() / 2;
        QTest::mousePress(Overview(), Qt::LeftButton, modifiers, QPoint(from, y));
        QTest::mouseMove(Overview(), QPoint((from + to) / 2, y));
        QTest::mouseMove(Overview(), QPoint(to, y));
        QTest::mouseRelease(Overview(), Qt::LeftButton, modifiers, QPoint(to, y));
    }

    // The song's frame at x, as the overview has it: linear over its width.
    int64_t FrameAt(int x) { return frames * x / Overview()->width(); }

    // "Pitch it!" with Schleife checked: what it wrote, and what the converter writes of `loop`.
    void ExpectTheLoopWritten(Passage loop) {
        Edit("Edit2")->setText(QString::fromStdString(folder / "loop.wav"));
        QTest::mouseClick(Button("Button3"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "loop.wav"); }));
        RecordingSink sink;
        ConvertWaveTempo(song, folder / "expected.wav", 120, 150, sink, Pitch::kFollowsTempo,
                         Tags::kCarried, ExistingTarget::kReplaced, loop);
        EXPECT_EQ(ReadSound(folder / "loop.wav").samples,
                  ReadSound(folder / "expected.wav").samples);
    }

    const std::string song = folder / "song.wav";
    const int64_t frames = 21 * kRate;
};

TEST_F(PracticeWindowTest, TheOverviewDrawsTheSongThenItsBeats) {
    ShowActive(converter);
    Fill(song, "", "120", "150");
    ASSERT_TRUE(WaitUntil([&] { return Overview()->HasSummary(); }));
    ASSERT_TRUE(WaitUntil([&] { return !Overview()->beats().empty(); }));
    // The beats the song's beat pass finds, as frames.
    RecordingSink sink;
    const std::vector<double> found = DetectBeats(song, sink);
    ASSERT_EQ(Overview()->beats().size(), found.size());
    EXPECT_EQ(Overview()->beats()[3], std::llround(found[3] * kRate));
    // Drawn: nothing in the silent second, the waveform after it, a tick at each beat.
    ASSERT_EQ(Overview()->height(), 72);
    const QImage picture = Overview()->grab().toImage();
    const auto inked = [&](int x, int fromY, int toY) {
        for (int y = fromY; y < toY; ++y)
            if (QColor(picture.pixel(x, y)).blue() > 100 && QColor(picture.pixel(x, y)).red() < 100)
                return true;
        return false;
    };
    const int width = Overview()->width(), height = Overview()->height();
    // Above the middle line, where silence draws nothing.
    EXPECT_FALSE(inked(width / 42, 4, height / 2 - 2)) << "the silent second";
    // Each kick, on a beat, reaches most of the way up.
    for (const int64_t beat : Overview()->beats()) {
        const int x = static_cast<int>(beat * width / frames);
        EXPECT_TRUE(inked(x, 4, height / 4) || inked(x + 1, 4, height / 4)) << x;
    }
    const int tick = static_cast<int>(Overview()->beats()[5] * width / frames);
    EXPECT_EQ(QColor(picture.pixel(tick, 1)), QColor(150, 150, 150));
    EXPECT_NE(QColor(picture.pixel(tick + 3, 1)), QColor(150, 150, 150));
}

// A click seeks where "Anhören" starts; a drag chooses the loop, its ends on the nearest beats;
// "Pitch it!" writes it alone, at the fields' tempi, and says so in its tooltip.
TEST_F(PracticeWindowTest, AClickSeeksADragChoosesTheLoopOnTheBeatsAndPitchItWritesIt) {
    ShowActive(converter);
    Fill(song, "", "120", "150");
    ASSERT_TRUE(WaitUntil([&] { return !Overview()->beats().empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return Time() == "0:00 / 0:16"; })) << "the copy's length";
    const int width = Overview()->width();
    QTest::mouseClick(Overview(), Qt::LeftButton, {}, QPoint(width * 3 / 4, 10));
    EXPECT_EQ(Slider()->value(), FrameAt(width * 3 / 4) * 1000 / kRate);
    EXPECT_EQ(Time().left(5), "0:12 ");  // 15.75 s of the source at 150 for 120

    const std::vector<int64_t> beats = Overview()->beats();
    const auto nearest = [&](int64_t frame) {
        return *std::min_element(beats.begin(), beats.end(), [&](int64_t a, int64_t b) {
            return std::abs(a - frame) < std::abs(b - frame);
        });
    };
    // Between two pixels of a beat: x at a beat's frame is within an eighth of a beat of it.
    const int from = static_cast<int>(beats[5] * width / frames) + 1;
    const int to = static_cast<int>(beats[13] * width / frames) + 1;
    Drag(from, to);
    EXPECT_TRUE(Button("Button3")->toolTip().isEmpty()) << "Schleife is not checked";
    Box("CheckBox3")->setChecked(true);
    EXPECT_EQ(Button("Button3")->toolTip(),
              QString::fromUtf8("Schreibt nur die Schleife von 0:03 bis 0:07, einmal, in den "
                                "Tempi der Felder"));
    ExpectTheLoopWritten({nearest(FrameAt(from)), nearest(FrameAt(to))});
    EXPECT_EQ(nearest(FrameAt(from)), beats[5]);
}

TEST_F(PracticeWindowTest, WithShiftTheLoopIsWhereTheDragWasLetGo) {
    ShowActive(converter);
    Fill(song, "", "120", "150");
    ASSERT_TRUE(WaitUntil([&] { return !Overview()->beats().empty(); }));
    const int width = Overview()->width();
    const int from = static_cast<int>(Overview()->beats()[4] * width / frames) + 1;
    Drag(from, width / 2, Qt::ShiftModifier);
    Box("CheckBox3")->setChecked(true);
    ExpectTheLoopWritten({FrameAt(from), FrameAt(width / 2)});
}

// [ and ] put the loop's ends where "Anhören" starts (the play head); Space plays and stops
// wherever the focus is but in a text field, where it is typed.
TEST_F(PracticeWindowTest, BracketsSetTheLoopsEndsAndSpacePlaysAndStops) {
    PulseServer server;
    ShowActive(converter);
    Fill(song, "", "120", "150");
    ASSERT_TRUE(WaitUntil([&] { return Time() == "0:00 / 0:16"; })) << Time().toStdString();
    Slider()->setValue(10250);  // between two beats: nothing to snap to
    Box("CheckBox3")->setChecked(true);
    Box("CheckBox3")->setFocus();
    PressKey(Qt::Key_BracketLeft);
    EXPECT_EQ(Button("Button3")->toolTip().toStdString(),
              "Schreibt nur die Schleife von 0:10 bis 0:21, einmal, in den Tempi der Felder");
    PressKey(Qt::Key_Space);
    EXPECT_EQ(Button("Button6")->text(), "Stopp");
    EXPECT_TRUE(Box("CheckBox3")->isChecked()) << "Space toggled the box";
    PressKey(Qt::Key_Space);
    EXPECT_EQ(Button("Button6")->text(), QString::fromUtf8("Anhören"));
    Edit("Edit2")->setFocus();
    PressKey(Qt::Key_Space);
    EXPECT_EQ(Button("Button6")->text(), QString::fromUtf8("Anhören"));
    EXPECT_EQ(Edit("Edit2")->text(), " ");
}

// 80 BPM first, 10 more each pass up to the song's 100: Zielgeschwindigkeit shows each while the
// loop plays, and the start once stopped; what the user types meanwhile stays.
TEST_F(PracticeWindowTest, TheTrainersTempoIsShownWhileTheLoopPlays) {
    PulseServer server;
    ShowActive(converter);
    Fill(song, "", "100", "80");
    ASSERT_TRUE(WaitUntil([&] { return Overview()->HasSummary(); }));
    const int width = Overview()->width();
    Drag(width / 21, width * 2 / 21, Qt::ShiftModifier);  // a second of the song
    Box("CheckBox3")->setChecked(true);
    Box("CheckBox4")->setChecked(true);
    Edit("Edit5")->setText("10");
    Edit("Edit6")->setText("1");
    // Every text the field shows, as it comes.
    QStringList shown{Edit("Edit4")->text()};
    const auto watching = QObject::connect(Edit("Edit4"), &QLineEdit::textChanged,
                                           [&](const QString& now) { shown << now; });
    QTest::mouseClick(Button("Button6"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Edit("Edit4")->text() == "100,000"; }));
    QObject::disconnect(watching);
    EXPECT_EQ(shown, (QStringList{"80", "90,000", "100,000"}));
    QTest::mouseClick(Button("Button6"), Qt::LeftButton);
    EXPECT_EQ(Edit("Edit4")->text(), "80");
    // A tempo typed while it plays is the user's: it stays once stopped.
    QTest::mouseClick(Button("Button6"), Qt::LeftButton);
    Edit("Edit4")->setFocus();
    Edit("Edit4")->selectAll();
    QTest::keyClicks(Edit("Edit4"), "85");
    PressKey(Qt::Key_Return);
    QTest::mouseClick(Button("Button6"), Qt::LeftButton);
    EXPECT_EQ(Edit("Edit4")->text(), "85");
}

}  // namespace
