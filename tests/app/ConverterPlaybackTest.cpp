// The converter window's playing row, through a sound server of the test's own (run alone: what
// is heard in real time must not wait for other tests).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <filesystem>

#include "meter/TempoText.h"
#include "tests/app/ConverterWindowFixture.h"
#include "tests/support/HeardSink.h"
#include "tests/support/LongSong.h"
#include "tests/support/PulseServer.h"
#include "tests/support/QtHelpers.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/Steps.h"
#include "tests/support/ToneAnalysis.h"

namespace {

// The playing row, through a sound server of the test's own.
class ConverterPlaybackTest : public ConverterWindowTest {
protected:
    QPushButton* Listen() { return Button("Button6"); }
    QSlider* Slider() { return converter.findChild<QSlider*>("TrackBar1"); }
    QString Time() { return converter.findChild<QLabel*>("StaticText7")->text(); }
    QString Note() { return converter.findChild<QLabel*>("StaticText8")->text(); }

    // Waits, with the event loop running, until `done`, or against a hang until `most` ms pass.
    static bool WaitUntil(const std::function<bool()>& done, int most = 30000) {
        for (int waited = 0; !done() && waited < most; waited += 20) QTest::qWait(20);
        return done();
    }

    PulseServer server;
};

TEST_F(ConverterPlaybackTest, TheRowsSitUnderTheButtonsAndComeLastInTheTabOrder) {
    EXPECT_EQ(Listen()->geometry(), QRect(8, 208, 73, 25));
    // The practising row and the song's overview under all that was there.
    const struct {
        const char* name;
        QRect at;
        const char* caption;
    } practice[] = {{"CheckBox3", {8, 266, 70, 17}, "Schleife"},
                    {"CheckBox5", {80, 266, 52, 17}, "Klick"},
                    {"CheckBox4", {136, 266, 72, 17}, "Steigern"},
                    {"Edit5", {208, 264, 33, 21}, "5"},
                    {"Edit6", {292, 264, 33, 21}, "2"},
                    {"PaintBox2", {8, 292, 385, 72}, ""}};
    for (const auto& [name, at, caption] : practice) {
        const auto* control = converter.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->geometry(), at) << name;
        EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(caption)) << name;
        EXPECT_FALSE(control->toolTip().isEmpty()) << name;
    }
    EXPECT_EQ(Slider()->geometry(), QRect(88, 208, 217, 25));
    EXPECT_EQ(converter.findChild<QLabel*>("StaticText7")->geometry(), QRect(312, 212, 81, 17));
    EXPECT_EQ(Slider()->orientation(), Qt::Horizontal);
    EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    EXPECT_EQ(Time(), "0:00 / 0:00");
    // What was there before stays where it was.
    EXPECT_EQ(Button("Button3")->geometry(), QRect(8, 176, 185, 25));
    EXPECT_EQ(Button("Button4")->geometry(), QRect(208, 176, 185, 25));
    ShowActive(converter);
    Button("Button4")->setFocus();
    for (QWidget* next : std::initializer_list<QWidget*>{
             Listen(), Slider(), converter.findChild<QCheckBox*>("CheckBox3"),
             converter.findChild<QCheckBox*>("CheckBox5"),
             converter.findChild<QCheckBox*>("CheckBox4"), Edit("Edit5"), Edit("Edit6"),
             Edit("Edit1")}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    converter.close();
}

// Songs that play on through every step of a test, on a busy machine too.
constexpr double kPlaysOn = 60;

TEST_F(ConverterPlaybackTest, AnhoerenPlaysAtTheFieldsTempiAndFollowsThem) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kPlaysOn, {{440}, {440}}));
    Fill(folder / "in.wav", folder / "out.wav", "100", "125");
    CapturedErrors errors;
    ShowActive(converter);
    QTest::mouseClick(Listen(), Qt::LeftButton);
    EXPECT_EQ(Listen()->text(), "Stopp");
    EXPECT_EQ(Slider()->maximum(), 60 * 1000);  // in milliseconds of the source
    EXPECT_EQ(Time(), "0:00 / 0:48");           // 60 s at 1.25 times the speed
    EXPECT_EQ(Note(), "");
    EXPECT_TRUE(WaitUntil([&] { return Slider()->value() > 0; }));
    Edit("Edit4")->setText("200");  // twice the speed: 30 s, once typing has settled
    EXPECT_TRUE(WaitUntil([&] { return Time().endsWith(" / 0:30"); })) << Time().toStdString();
    Edit("Edit4")->setFocus();
    Edit("Edit4")->setText("2x");  // no tempo: the last tempi play on once it settles, no box
    QTest::keyClick(Edit("Edit4"), Qt::Key_Return);
    EXPECT_TRUE(Time().endsWith(" / 0:30")) << Time().toStdString();
    EXPECT_EQ(Listen()->text(), "Stopp");
    KeepPitch()->setChecked(true);
    EXPECT_EQ(Listen()->text(), "Stopp");
    QTest::mouseClick(Listen(), Qt::LeftButton);
    EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    EXPECT_EQ(Slider()->value(), 0);
    EXPECT_TRUE(errors.texts.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));  // playing writes nothing
    converter.close();
}

TEST_F(ConverterPlaybackTest, TheSongsEndStopsItAndReturnsToTheStart) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0.5, {{440}, {440}}));
    Fill(folder / "in.wav", "", "", "");  // both tempi empty: the source as it is
    ShowActive(converter);
    QTest::mouseClick(Listen(), Qt::LeftButton);
    EXPECT_EQ(Time(), "0:00 / 0:00");
    EXPECT_EQ(Note(), QString::fromUtf8("Tempo unverändert"));
    EXPECT_EQ(Listen()->text(), "Stopp");
    EXPECT_TRUE(WaitUntil([&] { return Listen()->text() != "Stopp"; }));
    EXPECT_EQ(Slider()->value(), 0);
    converter.close();
}

TEST_F(ConverterPlaybackTest, BadTempiAndBadSourcesPlayNothing) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {{440}, {440}}));
    const struct {
        const char *source, *from, *to, *message;
    } cases[] = {{"in.wav", "abc", "120", "'abc' ist kein gültiger Gleitkommawert."},
                 {"in.wav", "0", "12x", "'12x' ist kein gültiger Gleitkommawert."},
                 {"none.wav", "120", "100", "Datei nicht gefunden."}};
    ShowActive(converter);
    for (const auto& c : cases) {
        Fill(folder / c.source, "", c.from, c.to);
        CapturedErrors errors;
        QTest::mouseClick(Listen(), Qt::LeftButton);
        EXPECT_EQ(errors.texts, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    }
    converter.close();
}

TEST_F(ConverterPlaybackTest, PitchItChangingTheSourceAndClosingStopIt) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kPlaysOn, {{440}, {440}}));
    ShowActive(converter);
    const std::vector<std::function<void()>> stops = {
        [&] { QTest::mouseClick(Button("Button3"), Qt::LeftButton); },
        [&] { Edit("Edit1")->setText(QString::fromStdString(folder / "other.wav")); },
        [&] { converter.close(); }};
    for (const auto& stop : stops) {
        Fill(folder / "in.wav", folder / "out.wav", "100", "100");
        ShowActive(converter);
        QTest::mouseClick(Listen(), Qt::LeftButton);
        ASSERT_EQ(Listen()->text(), "Stopp");
        stop();
        EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "out.wav"));  // "Pitch it!" ran
}

TEST_F(ConverterPlaybackTest, WithoutASoundServerTheWindowSaysSoAndStaysUsable) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kPlaysOn, {{440}, {440}}));
    Fill(folder / "in.wav", folder / "out.wav", "100", "100");
    ShowActive(converter);
    CapturedErrors errors;
    QTest::mouseClick(Listen(), Qt::LeftButton);
    ASSERT_EQ(Listen()->text(), "Stopp");
    server.Kill();  // gone while playing
    EXPECT_TRUE(WaitUntil([&] { return !errors.texts.isEmpty(); }));
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].startsWith(QString::fromUtf8("Keine Audioausgabe verfügbar (")))
        << errors.texts[0].toStdString();
    EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    QTest::mouseClick(Listen(), Qt::LeftButton);  // none at all: the same box
    EXPECT_TRUE(WaitUntil([&] { return errors.texts.size() == 2; }));
    ASSERT_EQ(errors.texts.size(), 2);
    EXPECT_TRUE(errors.texts[1].startsWith(QString::fromUtf8("Keine Audioausgabe verfügbar (")));
    EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);  // the window still converts
    EXPECT_TRUE(std::filesystem::exists(folder / "out.wav"));
    converter.close();
}

// Opened from the file manager, the window has a source and no tempi yet ("0.000" and an empty
// target): the first click plays the song as it is, and says so; so does any state a user can
// reach without a pair of tempi, "Tempo begradigen" too.
TEST_F(ConverterPlaybackTest, TheFirstClickInAnyStatePlaysTheSongAsItIs) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kPlaysOn, {{440}, {440}}));
    const struct {
        const char *from, *to;
        bool straighten;
    } cases[] = {{"unknown", "", false}, {"", "", false},      {"120", "", false},
                 {"0", "120", false},    {"-5", "100", false}, {"unknown", "125", true}};
    const std::string unknown = TempoText(0);  // as the main window leaves it, "0.000"
    CapturedErrors errors;
    ShowActive(converter);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.from << "' '" << c.to << "'");
        Straighten()->setChecked(c.straighten);
        const bool fromFileManager = c.from == std::string("unknown");
        Fill(folder / "in.wav", "", fromFileManager ? unknown.c_str() : c.from, c.to);
        const bool heard = fromFileManager && !c.straighten;
        if (heard) server.StartRecording();
        QTest::mouseClick(Listen(), Qt::LeftButton);
        EXPECT_EQ(Listen()->text(), "Stopp");
        EXPECT_EQ(Note(), QString::fromUtf8("Tempo unverändert"));
        EXPECT_EQ(Time(), "0:00 / 1:00");
        if (heard) {
            EXPECT_TRUE(WaitUntil([&] { return Slider()->value() > 1500; }));
            const std::vector<int16_t> recorded = server.StopRecording();
            Sound heardSound{
                SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {recorded.begin(), recorded.end()}};
            EXPECT_NEAR(PeakNear(ChannelOf(heardSound, 0), 44100, 440), 440, 1);
        }
        QTest::mouseClick(Listen(), Qt::LeftButton);
        EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
    converter.close();
}

// Retyping a tempo passes through texts that are tempi too ("1", "12"): none of them is heard
// before typing settles, and what is no tempo ("0", "-5") is never heard and opens nothing.
TEST_F(ConverterPlaybackTest, TypedTempiAreHeardOnlyOnceTypingHasSettled) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kPlaysOn, {{440}, {440}}));
    Fill(folder / "in.wav", "", "100", "100");
    CapturedErrors errors;
    ShowActive(converter);
    QTest::mouseClick(Listen(), Qt::LeftButton);
    ASSERT_EQ(Time(), "0:00 / 1:00");
    QLineEdit* source = Edit("Edit3");
    source->setFocus();
    source->selectAll();
    for (const char* typed : {"1", "2", "4"}) {
        QTest::keyClicks(source, typed);
        EXPECT_TRUE(Time().endsWith(" / 1:00")) << "heard at once: " << typed;
    }
    ASSERT_EQ(source->text(), "124");
    // Settled: 124 to 100 plays the song at 100/124 of its speed, 74 s long.
    ASSERT_TRUE(WaitUntil([&] { return Time().endsWith(" / 1:14"); })) << Time().toStdString();
    server.StartRecording();
    const int from = Slider()->value();
    EXPECT_TRUE(WaitUntil([&] { return Slider()->value() > from + 1000; }));
    {
        const std::vector<int16_t> recorded = server.StopRecording();
        Sound heardSound{
            SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, {recorded.begin(), recorded.end()}};
        EXPECT_NEAR(PeakNear(ChannelOf(heardSound, 0), 44100, 440 * 100 / 124.0), 440 * 100 / 124.0,
                    1);
    }
    // Enter and leaving the field apply at once; what is no tempo changes nothing.
    QLineEdit* target = Edit("Edit4");
    for (const char* typed : {"0", "-5"}) {
        target->setFocus();
        target->selectAll();
        QTest::keyClicks(target, typed);
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_TRUE(Time().endsWith(" / 1:14")) << typed;
        EXPECT_EQ(Listen()->text(), "Stopp");
    }
    target->selectAll();
    QTest::keyClicks(target, "124");
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_TRUE(Time().endsWith(" / 1:00")) << Time().toStdString();
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("; ").toStdString();
    converter.close();
}

// The slider in seconds: the arrow keys move it by one, the page keys by ten, a click on the
// groove goes there; each is one seek, faded, with no step in the sound.
TEST_F(ConverterPlaybackTest, TheSliderStepsBySecondsAndGoesWhereClickedWithoutAClick) {
    WriteSound(folder / "in.wav", Quadrature(kPlaysOn));
    Fill(folder / "in.wav", "", "100", "100");
    ShowActive(converter);
    // Known as soon as the source is named, before anything plays.
    ASSERT_TRUE(WaitUntil([&] { return Time() == "0:00 / 1:00"; })) << Time().toStdString();
    EXPECT_EQ(Slider()->maximum(), 60000);
    server.StartRecording();
    QTest::mouseClick(Listen(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Slider()->value() > 500; }));
    Slider()->setFocus();
    const struct {
        Qt::Key key;
        int by;
    } keys[] = {{Qt::Key_Right, 1000}, {Qt::Key_PageUp, 10000}, {Qt::Key_Left, -1000}};
    for (const auto& [key, by] : keys) {
        const int before = Slider()->value();
        QTest::keyClick(Slider(), key);
        EXPECT_EQ(Slider()->value(), before + by);
        // Heard from there: the position goes on from the new place.
        ASSERT_TRUE(WaitUntil([&] { return Slider()->value() > before + by + 300; }));
    }
    const QRect groove = Slider()->rect();
    QTest::mouseClick(Slider(), Qt::LeftButton, {},
                      QPoint(groove.width() * 3 / 4, groove.center().y()));
    EXPECT_NEAR(Slider()->value(), 45000, 3000);
    ASSERT_TRUE(WaitUntil([&] { return Slider()->value() > 45000 - 3000 + 500; }));
    QTest::mouseClick(Listen(), Qt::LeftButton);  // and a stop
    const std::vector<int16_t> recorded = server.StopRecording();
    const bool ranDry = work.Underruns() > 0;
    converter.close();
    if (ranDry) GTEST_SKIP() << kRanDry;
    EXPECT_LT(SteepestStep(recorded), 1.5 * kToneStep);
}

// A server that takes the connection and never answers: the box comes within 3 s, and all the
// while the window's own thread goes on (its timers run, it takes input).
TEST_F(ConverterPlaybackTest, AServerThatDoesNotAnswerGivesTheBoxWhileTheWindowGoesOn) {
    WriteSound(folder / "in.wav",
               Tones(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kPlaysOn, {{440}, {440}}));
    Fill(folder / "in.wav", "", "100", "100");
    ShowActive(converter);
    CapturedErrors errors;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    server.Pause();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Listen(), Qt::LeftButton);
    EXPECT_EQ(Listen()->text(), "Stopp");
    EXPECT_TRUE(WaitUntil([&] { return !errors.texts.isEmpty(); }));
    const qint64 took = clock.elapsed();
    server.Resume();
    EXPECT_LT(took, 3000);
    EXPECT_GT(ticks, 10) << "the window's thread was held up";
    EXPECT_EQ(errors.texts.join("; ").toStdString(),
              "Keine Audioausgabe verfügbar (keine Antwort des Audioservers)");
    EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    converter.close();
}

// More frames than 32 bits count: its true length, and its end reached and played.
TEST_F(ConverterPlaybackTest, ASongOfMoreThanTwoToTheThirtyOneFramesShowsItsLengthAndPlaysItsEnd) {
    WriteLongSong(folder / "long.wav");
    Fill(folder / "long.wav", "", "", "");
    ShowActive(converter);
    ASSERT_TRUE(WaitUntil([&] { return Time() == "0:00 / 811:45"; })) << Time().toStdString();
    Slider()->setFocus();
    QTest::keyClick(Slider(), Qt::Key_End);
    QTest::keyClick(Slider(), Qt::Key_PageDown);  // "Anhören" starts ten seconds before the end
    EXPECT_EQ(Time(), "811:35 / 811:45");
    server.StartRecording();
    QTest::mouseClick(Listen(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Time().startsWith("811:4"); })) << Time().toStdString();
    // Seconds before the tone: a run dry only from here on would lengthen what is heard of it.
    const int64_t underrunsBefore = work.Underruns();
    EXPECT_TRUE(WaitUntil([&] { return Listen()->text() != "Stopp"; }));
    const Sound sounding = Sounding(server.StopRecording());
    EXPECT_NEAR(PeakNear(ChannelOf(sounding, 0), 44100, 440), 440, 1);
    const bool ranDry = work.Underruns() > underrunsBefore;
    converter.close();
    if (ranDry) GTEST_SKIP() << kRanDry;
    EXPECT_NEAR(static_cast<double>(sounding.frames()) / 44100, 1, 0.05);
}

}  // namespace
