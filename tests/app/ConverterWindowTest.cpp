/*
 * Works the converter window as a user would, by typing into its fields and clicking its buttons,
 * then checks captions, error texts and the files written. Some tests open it through the main
 * window's button with OpenConverter, which counts as a fresh opening; others show it directly or
 * click it unshown, and keep what the fixture left in it. A click on the convert or detect button
 * returns only when the run is over, so results are read on the next line. What happens during a
 * run is therefore caught from inside it, by a paint filter on the bar or by an error presenter
 * that looks at the window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "tests/app/ConverterWindowFixture.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/Id3Bytes.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SongMaker.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ToneAnalysis.h"
#include "tests/support/WaveBytes.h"

namespace {

TEST_F(ConverterWindowTest, LayoutAndCaptions) {
    EXPECT_EQ(converter.windowTitle(), "Tonrad");
    // With the playing and straightening rows, and the practising row and the song's overview.
    EXPECT_EQ(converter.size(), QSize(401, 372));
    EXPECT_EQ(converter.pos(), QPoint(103, 258));
    // Equal minimum and maximum sizes are what keep the user from resizing the window, whose
    // controls sit at fixed places.
    EXPECT_EQ(converter.minimumSize(), converter.maximumSize());
    EXPECT_FALSE(converter.isVisible());
    EXPECT_EQ(Button("Button1")->text(), "Search...");
    EXPECT_EQ(Button("Button4")->text(), QString::fromUtf8("Schließen"));
    EXPECT_EQ(Edit("Edit3")->geometry(), QRect(144, 8, 73, 21));
    EXPECT_EQ(Bar()->geometry(), QRect(8, 136, 385, 25));
    EXPECT_EQ(Bar()->maximum(), 100);
    // Empty only until the first opening: the main window's button then writes the average into
    // Edit3, as the next test shows.
    for (QLineEdit* edit : {Edit("Edit1"), Edit("Edit2"), Edit("Edit3"), Edit("Edit4")})
        EXPECT_TRUE(edit->text().isEmpty());
}

// The click inside OpenConverter comes back only after the window has closed, so the checks in the
// callback see it open and those after the call see what it left behind. The target tempo is typed
// before the first opening to show that no opening touches it.
TEST_F(ConverterWindowTest, TonradFillsInTheAverage) {
    Edit("Edit4")->setText("150");
    OpenConverter([this] {
        // With nothing measured yet the average is zero, and it is written with a decimal comma
        // and three places.
        EXPECT_EQ(Edit("Edit3")->text(), "0,000");
        EXPECT_TRUE(converter.isModal());
    });
    EXPECT_EQ(Edit("Edit4")->text(), "150");
    // Closing the window hands the focus back to the beat button, so that measuring can go on from
    // the keyboard.
    EXPECT_EQ(form.focusWidget(), Beat());

    // Beats 500 ms apart give 60000 / 500 = 120 a minute.
    Measure(1'000'000, 500);
    OpenConverter([this] { EXPECT_EQ(Edit("Edit3")->text(), "120,000"); });
    QTest::mouseClick(Reset(), Qt::LeftButton);  // the average from before the reset is kept
    OpenConverter([this] { EXPECT_EQ(Edit("Edit3")->text(), "120,000"); });
    EXPECT_EQ(Edit("Edit4")->text(), "150");
}

TEST_F(ConverterWindowTest, SchliessenClosesTheWindow) {
    // Visibility has to be read inside the callback: OpenConverter closes the window itself
    // afterwards, which would hide a button that does nothing.
    OpenConverter([this] {
        QTest::mouseClick(Button("Button4"), Qt::LeftButton);
        EXPECT_FALSE(converter.isVisible());
    });
}

TEST_F(ConverterWindowTest, PitchItConvertsWithProgressOnBarAndButton) {
    const std::string source = folder / "in.wav", target = folder / "out.wav";
    WriteBytes(source, CanonicalWave(TestFrames(40000)));
    Fill(source, target, "120", "150");
    // What the window shows while the conversion runs: each repaint of the bar.
    std::vector<std::pair<int, QString>> seen;
    PaintWatch watch;
    // An event filter sees the paint event before the bar does, so each entry pairs the value
    // about to be drawn with the button's caption at that same moment.
    watch.onPaint = [&] { seen.emplace_back(Bar()->value(), Button("Button3")->text()); };
    // A hidden bar gets no paint events, so without this nothing would be recorded.
    ShowActive(converter);
    Bar()->installEventFilter(&watch);
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    Bar()->removeEventFilter(&watch);
    // Must stop the test when it fails, since front() on an empty vector is undefined. The first
    // repaint has to show 0 % on the bar and on the button alike.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front(), std::make_pair(0, QString("0%")));
    // One repaint strictly between 40 and 60 is enough, as long as the button names the same
    // number, such as 50 with "50%". Which values get painted depends on the machine, so no exact
    // one is asked for.
    bool midway = false;
    for (const auto& [value, caption] : seen)
        midway |= value > 40 && value < 60 && caption == QString("%1%").arg(value);
    EXPECT_TRUE(midway);
    const Bytes output = ReadBytes(target);
    // From 120 to 150 the song gets shorter: 40000 * 120 / 150 = 32000 frames of 4 bytes make
    // 128000, after a header of 44.
    EXPECT_EQ(output.size(), 44u + 128000u);
    ExpectReady();
    // Then the bar names the copy with its length.
    for (int waited = 0; !Bar()->isTextVisible() && waited < 30000; waited += 20) QTest::qWait(20);
    EXPECT_EQ(Bar()->text(), QString::fromUtf8("„out.wav“ geschrieben (0:00)"));
    converter.close();
}

// One way for a conversion to fail, with the text its error box must show. sourceIsWave counts
// only when sourceExists is set; otherwise no source is written at all.
struct Failing {
    const char* name;
    const char* sourceTempo;
    const char* targetTempo;
    bool sourceExists;
    bool sourceIsWave;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Failing.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Failing& f, std::ostream* out) { *out << f.name; }

// The parameter comes in as a second base because the fixture is already a test class of its own.
class PitchItErrors : public ConverterWindowTest, public testing::WithParamInterface<Failing> {};

TEST_P(PitchItErrors, GoToTheErrorBoxAndLeaveTheWindowUsable) {
    const Failing& c = GetParam();
    Measure(1'000'000, 500);
    const std::string source = folder / "in.wav";
    // The unreadable source is a well-formed RIFF file whose format names PCM, 0 channels and 16
    // bits, the three values its message repeats. The file is found and parsed, and only the
    // format is refused.
    if (c.sourceExists)
        WriteBytes(source, c.sourceIsWave ? CanonicalWave(TestFrames(100))
                                          : Riff({Chunk("fmt ", FormatBody(1, 0, 16)),
                                                  Chunk("data", Bytes(8))}));
    Fill(source, folder / "out.wav", c.sourceTempo, c.targetTempo);
    CapturedErrors errors;
    converter.show();
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    EXPECT_EQ(errors.captions, QStringList{"Tempolot"});
    EXPECT_EQ(errors.texts, QStringList{QString::fromUtf8(c.message)});
    ExpectReady();
    // A failed run must not leave a target behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    EXPECT_EQ(form.meter().history()[19].tempo, 120.0);  // the measurements are intact
    // Usable again: the same window converts once the input is right.
    WriteBytes(source, CanonicalWave(TestFrames(100)));
    // The same capture is still in place, so a count that stays at 1 shows that the second run
    // opened no box. Equal tempi are valid input and still write a copy.
    Fill(source, folder / "out.wav", "100", "100");
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    EXPECT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "out.wav"));
    converter.close();
}

// Rows with a bad tempo have a readable source, and rows with a bad source have usable tempi, so
// each message has one cause. A zero on one side is a division by zero, while 0 and 0 is an
// invalid operation with a text of its own. 1E400 is well formed but beyond a double, which ends
// near 1.8E308. The names become part of the test names, where GoogleTest takes only letters,
// digits and underscores, and they must differ.
INSTANTIATE_TEST_SUITE_P(
    Table, PitchItErrors,
    testing::Values(
        Failing{"NotANumber", "abc", "120", true, true, "'abc' ist kein gültiger Gleitkommawert."},
        Failing{"FullStopWithCommaSeparator", "120.5", "120", true, true,
                "'120.5' ist kein gültiger Gleitkommawert."},
        Failing{"EmptyTargetTempo", "120", "", true, true, "'' ist kein gültiger Gleitkommawert."},
        Failing{"TooLarge", "1E400", "120", true, true, "Gleitkommaüberlauf."},
        Failing{"ZeroSourceTempo", "0", "120", true, true, "Gleitkommadivision durch Null."},
        Failing{"BothZero", "0", "0", true, true, "Ungültige Gleitkommaoperation."},
        Failing{"ZeroTargetTempo", "120", "0", true, true, "Gleitkommadivision durch Null."},
        Failing{"MissingSource", "120", "100", false, true, "Datei nicht gefunden."},
        Failing{"UnreadableWave", "120", "100", true, false,
                "Nicht unterstütztes WAV-Format: PCM, 0 Kanäle, 16 Bit."}),
    [](const testing::TestParamInfo<Failing>& info) { return std::string(info.param.name); });

// The copy is made; the error box then says what it lacks, and the window is ready again.
TEST_F(ConverterWindowTest, BrokenTagsAreSaidInTheErrorBoxOnceTheCopyIsDone) {
    const std::string source = folder / "in.wav", target = folder / "out.wav";
    // Format and sound are in order, two channels of 16 bits; only the tag chunk is broken, with a
    // frame that runs past its end. The sound can thus be converted in full while the tags cannot
    // be taken over.
    WriteBytes(source, Riff({Chunk("fmt ", FormatBody(1, 2, 16)),
                             Chunk("data", FrameBytes(TestFrames(20000))),
                             Chunk("id3 ", Id3Tag(kOverrunningFrame))}));
    Fill(source, target, "120", "150");
    QStringList texts;
    bool doneWhenShown = false;
    // A presenter of the test's own, since it must look at the window at the moment the box
    // appears: by then the target has to exist and the start button has to be enabled again.
    SetErrorPresenter([&](const QString&, const QString& text) {
        texts << text;
        doneWhenShown = std::filesystem::exists(target) && Button("Button3")->isEnabled();
    });
    converter.show();
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    EXPECT_EQ(texts,
              QStringList{"Warnung: Die Tags der Quelldatei konnten nicht übernommen werden."});
    EXPECT_TRUE(doneWhenShown);
    ExpectReady();

    // A sound source after it: no box.
    WriteBytes(source, CanonicalWave(TestFrames(100)));
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    EXPECT_EQ(texts.size(), 1);
    // The presenter refers to locals of this test, so it is taken out before they go.
    SetErrorPresenter({});
    converter.close();
}

// A damaged stretch of an M4A is silence in the copy; the error box says where once it is done.
TEST_F(ConverterWindowTest, DamageInTheSourceIsSaidInTheErrorBoxOnceTheCopyIsDone) {
    const std::string song = folder / "song.wav", source = folder / "in.m4a",
                      target = folder / "out.wav";
    // Tones, which Apple Lossless codes in frames that damage leaves undecodable (noise it
    // holds as it is, where zeros are samples like any other).
    WriteSound(song, Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, {{440}, {550}}));
    // Needs ffmpeg at this path. Its exit status is checked first because every later step depends
    // on the file it writes.
    ASSERT_EQ(
        RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-i", song, "-c:a", "alac", source}).status,
        0);
    std::vector<unsigned char> bytes = ReadBytes(source);
    // 2000 bytes from the middle are blanked. In an MP4 file that is coded sound, away from the
    // boxes at the ends that describe it, so the file still opens and only some frames cannot be
    // decoded.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2),
              bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 + 2000), 0);
    WriteBytes(source, bytes);
    Fill(source, target, "120", "150");
    QStringList texts;
    bool doneWhenShown = false;
    SetErrorPresenter([&](const QString&, const QString& text) {
        texts << text;
        doneWhenShown = std::filesystem::exists(target) && Button("Button3")->isEnabled();
    });
    converter.show();
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    ASSERT_EQ(texts.size(), 1);
    // Only the start and the end of the text are compared: where exactly the damage falls depends
    // on how the encoder laid out the file. "0:0" leaves the seconds open but keeps them below
    // ten, which a song of 3 s must.
    EXPECT_TRUE(texts[0].startsWith("Warnung: Die Quelldatei ist bei 0:0"))
        << texts[0].toStdString();
    EXPECT_TRUE(
        texts[0].endsWith(" beschädigt: was sich dort nicht lesen ließ, ist in der Kopie still."))
        << texts[0].toStdString();
    EXPECT_TRUE(doneWhenShown);
    ExpectReady();
    SetErrorPresenter({});
    converter.close();
}

TEST_F(ConverterWindowTest, FileErrorsSayWhichFileIsAtFault) {
    WriteBytes(folder / "in.wav", CanonicalWave(TestFrames(100)));
    const std::string here = folder.path().string();
    const struct {
        std::string source, target;
        const char* message;
    } cases[] = {{folder / "in.wav", folder / "nowhere/out.wav", "Der Zielordner existiert nicht."},
                 {folder / "in.wav", here, "Das Ziel ist ein Ordner."},
                 {here, folder / "out.wav", "Die Quelldatei ist ein Ordner."}};
    converter.show();
    for (const bool keep : {false, true}) {  // the plain path, and one that can be stopped
        KeepPitch()->setChecked(keep);
        for (const auto& c : cases) {
            Fill(c.source, c.target, "120", "100");
            CapturedErrors errors;
            QTest::mouseClick(Button("Button3"), Qt::LeftButton);
            EXPECT_EQ(errors.texts, QStringList{QString::fromUtf8(c.message)}) << c.target;
            ExpectReady();
            // The caption matters as well as the enabled state: a run that can be stopped turns
            // this button into "Abbrechen", and an early error must turn it back.
            EXPECT_EQ(Button("Button4")->text(), QString::fromUtf8("Schließen"));
        }
    }
    // After six failed runs, three cases on each of two paths, the folder holds just the source:
    // no target, no folder made on the way and no temporary file.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.wav"});
    converter.close();
}

TEST_F(ConverterWindowTest, BlanksAroundTempiAreAccepted) {
    const std::string source = folder / "in.wav";
    WriteBytes(source, CanonicalWave(TestFrames(1000)));
    Fill(source, folder / "out.wav", "  120,0 ", " 150  ");
    CapturedErrors errors;
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);
    EXPECT_TRUE(errors.texts.isEmpty());
    // 1000 / 1.25 = 800 frames of 4 bytes are 3200. A blank taken for part of the number would
    // have opened a box instead.
    EXPECT_EQ(ReadBytes(folder / "out.wav").size(), 44u + 3200u);  // ratio 1.25
}

TEST_F(ConverterWindowTest, SearchButtonsFillThePathsAndCancelKeepsThem) {
    converter.show();
    DialogAnswer answer;  // the dialogs record into it while they run
    Edit("Edit1")->setText("vorher.wav");
    // An empty answer stands for a cancelled dialog, which must leave the field as it was.
    answer.Give("");
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    EXPECT_EQ(Edit("Edit1")->text(), "vorher.wav");
    answer.Give(QString::fromStdString(folder / "song.wav"));
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    EXPECT_EQ(Edit("Edit1")->text(), QString::fromStdString(folder / "song.wav"));

    // A name typed without an extension gets ".wav" added; the next test shows that one typed with
    // it is kept.
    answer.Give(QString::fromStdString(folder / "schneller"));
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    EXPECT_EQ(Edit("Edit2")->text(), QString::fromStdString(folder / "schneller.wav"));
    answer.Give("");
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    EXPECT_EQ(Edit("Edit2")->text(), QString::fromStdString(folder / "schneller.wav"));
    converter.close();
}

TEST_F(ConverterWindowTest, DialogsOfferEveryAudioFileAndKeepATypedExtension) {
    converter.show();
    DialogAnswer open;
    open.Give("");
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    EXPECT_EQ(open.shownFilters,
              (QStringList{"Wave-Audio-Dateien (*.wav)", "Alle Dateien (*.*)",
                           "Audiodateien (*.wav *.aif *.aiff *.flac *.ogg *.opus *.mp3 *.m4a *.mp4 "
                           "*.mov *.mkv *.mka *.webm)"}));
    // Kept letter for letter, capitals included: "schneller.MP3" gets neither a ".wav" behind it
    // nor lower case.
    for (const char* name : {"schneller.flac", "schneller.MP3", "schneller.aiff"}) {
        DialogAnswer save;
        save.Give(QString::fromStdString(folder / name));
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        EXPECT_EQ(Edit("Edit2")->text(), QString::fromStdString(folder / name));
    }
    converter.close();
}

TEST_F(ConverterWindowTest, ErkennenSitsAtTheEndOfTheFirstRowAfterEdit3) {
    QPushButton* const detect = Button("Button5");
    ASSERT_NE(detect, nullptr);
    EXPECT_EQ(detect->text(), "Erkennen");
    EXPECT_EQ(detect->geometry(), QRect(320, 8, 73, 25));
    EXPECT_EQ(detect->geometry().size(), Button("Button1")->geometry().size());
    EXPECT_EQ(Button("Button1")->geometry(), QRect(320, 40, 73, 25));
    EXPECT_EQ(Edit("Edit1")->geometry(), QRect(64, 40, 249, 21));
    // Tab goes from Edit3 to it, and on to Edit4.
    ShowActive(converter);
    Edit("Edit3")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), detect);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Edit("Edit4"));
    converter.close();
}

TEST_F(ConverterWindowTest, TonhoeheHaltenSitsInTheTargetTempoRowAfterEdit4) {
    QCheckBox* const box = KeepPitch();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Tonhöhe halten"));
    EXPECT_EQ(box->geometry(), QRect(264, 74, 129, 17));
    // Both end in the same column: 264 + 129 and 320 + 73 are both 393, and QRect::right() gives
    // one less, 392.
    EXPECT_EQ(box->geometry().right(), Button("Button1")->geometry().right());
    EXPECT_EQ(Button("Button4")->geometry(), QRect(208, 176, 185, 25));  // nothing else moved
    EXPECT_EQ(Edit("Edit4")->geometry(), QRect(144, 72, 73, 21));
    ShowActive(converter);
    Edit("Edit4")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Straighten());  // its companion, then on as before
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Button("Button4"));
    converter.close();
}

// A row of its own under the playing row, every other control where it was.
TEST_F(ConverterWindowTest, TempoBegradigenKeepsThePitchAndIsUncheckedAtEachOpening) {
    QCheckBox* const straighten = Straighten();
    ASSERT_NE(straighten, nullptr);
    EXPECT_EQ(straighten->text(), "Tempo begradigen");
    EXPECT_EQ(straighten->geometry(), QRect(8, 242, 185, 17));
    EXPECT_TRUE(straighten->toolTip().contains(QString::fromUtf8("„Anhören“")));
    OpenConverter([&] {
        EXPECT_FALSE(straighten->isChecked());
        // Straightening implies keeping the pitch, so the other box is checked and locked along
        // with it. Unchecking has to bring back the state from before, not just unlock the box.
        straighten->click();
        EXPECT_TRUE(KeepPitch()->isChecked());
        EXPECT_FALSE(KeepPitch()->isEnabled());
        straighten->click();  // back as it was
        EXPECT_FALSE(KeepPitch()->isChecked());
        EXPECT_TRUE(KeepPitch()->isEnabled());
        // Leaves both boxes checked as the window closes, so that the second opening has something
        // to reset.
        KeepPitch()->click();
        straighten->click();
    });
    OpenConverter([&] {
        EXPECT_FALSE(straighten->isChecked());
        EXPECT_FALSE(KeepPitch()->isChecked());
        EXPECT_TRUE(KeepPitch()->isEnabled());
    });
}

TEST_F(ConverterWindowTest, TonhoeheHaltenKeepsThePitchAndIsUncheckedAtEachOpening) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, {{440}, {440}}));
    // The run with the box checked comes first on purpose: the second opening then proves that the
    // check does not carry over.
    for (const bool keep : {true, false}) {
        const std::string target = folder / (keep ? "kept.wav" : "sped.wav");
        OpenConverter([&] {
            EXPECT_FALSE(KeepPitch()->isChecked());
            Fill(folder / "in.wav", target, "100", "125");
            if (keep) QTest::mouseClick(KeepPitch(), Qt::LeftButton);
            EXPECT_EQ(KeepPitch()->isChecked(), keep);
            bool disabled = true;
            PaintWatch watch;
            // A single repaint with the box still enabled is enough to turn the flag false for
            // good.
            watch.onPaint = [&] { disabled &= !KeepPitch()->isEnabled(); };
            Bar()->installEventFilter(&watch);
            CapturedErrors errors;
            QTest::mouseClick(Button("Button3"), Qt::LeftButton);
            Bar()->removeEventFilter(&watch);
            EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
            EXPECT_TRUE(disabled);
            ExpectReady();
        });
        const Sound result = ReadSound(target);
        // 2 s are 88200 frames, and 100 to 125 leaves 100 / 125 = 4/5 of them, 70560, whether the
        // pitch is kept or not. The pitch tells the two apart: 440 Hz when kept, otherwise 440 *
        // 125 / 100 = 550.
        EXPECT_EQ(result.frames(), 88200 * 4 / 5);
        EXPECT_NEAR(PeakNear(ChannelOf(result, 0), 44100, keep ? 440 : 550), keep ? 440 : 550, 0.5);
    }
}

TEST_F(ConverterWindowTest, ErkennenWritesTheSourcesTempoWithTheBarRunning) {
    SongPattern song{123.45, 30};
    song.bass = true;
    WriteSound(folder / "song.wav", MakeSong(song));
    // Edit3 starts with a wrong tempo that detection must replace. The target is filled in so that
    // its absence afterwards shows that detecting writes no file.
    Fill(folder / "song.wav", folder / "out.wav", "99,000", "128");
    std::vector<std::pair<int, QString>> seen;  // the bar and the start button at each repaint
    PaintWatch watch;
    bool disabled = true, stoppable = true;  // every input but "Abbrechen"
    watch.onPaint = [&] {
        seen.emplace_back(Bar()->value(), Button("Button3")->text());
        for (QWidget* input : Inputs())
            if (input != Button("Button4")) disabled &= !input->isEnabled();
        stoppable &= Button("Button4")->isEnabled() && Button("Button4")->text() == "Abbrechen";
    };
    ShowActive(converter);
    Bar()->installEventFilter(&watch);
    CapturedErrors errors;
    QTest::mouseClick(Button("Button5"), Qt::LeftButton);
    Bar()->removeEventFilter(&watch);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
    const QString text = Edit("Edit3")->text();
    EXPECT_TRUE(text.contains(',')) << text.toStdString();  // as TempoText writes it
    EXPECT_NEAR(QString(text).replace(',', '.').toDouble(), 123.45, 0.02) << text.toStdString();
    ASSERT_GE(seen.size(), 5u);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(stoppable);
    bool midway = false;
    for (const auto& [value, caption] : seen) {
        midway |= value > 30 && value < 70;
        // Detection shares the bar with the conversion but not the button's caption, which shows
        // percentages only while converting.
        EXPECT_EQ(caption, "Pitch it!");
    }
    EXPECT_TRUE(midway);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    ExpectReady();
    converter.close();
}

TEST_F(ConverterWindowTest, ErkennenErrorsGoToTheErrorBoxAndKeepTheTempo) {
    Sound silence{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, {}};
    // 20 s of one channel, 882000 zero samples: a valid file that can be read to its end but has
    // no beat in it.
    silence.samples.assign(20 * 44100, 0);
    WriteSound(folder / "silence.wav", silence);
    const struct {
        std::string source;
        const char* message;
    } cases[] = {{folder / "silence.wav", "Kein gleichmäßiges Tempo erkannt."},
                 {folder / "none.wav", "Datei nicht gefunden."},
                 {folder.path().string(), "Die Quelldatei ist ein Ordner."},
                 {"", "Datei nicht gefunden."}};
    ShowActive(converter);
    for (const auto& c : cases) {
        Fill(c.source, folder / "out.wav", "99,000", "128");
        CapturedErrors errors;
        QTest::mouseClick(Button("Button5"), Qt::LeftButton);
        EXPECT_EQ(errors.texts, QStringList{QString::fromUtf8(c.message)}) << c.source;
        // A failed detection must leave the tempo the user had, rather than clear it or write a
        // zero.
        EXPECT_EQ(Edit("Edit3")->text(), "99,000");
        ExpectReady();
    }
    converter.close();
}

}  // namespace
