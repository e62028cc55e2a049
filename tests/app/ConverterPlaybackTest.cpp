// The converter window's playing row, through a sound server of the test's own (run alone: what
// is heard in real time must not wait for other tests).
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <filesystem>

#include "tests/app/ConverterWindowFixture.h"
#include "tests/support/PulseServer.h"
#include "tests/support/QtHelpers.h"
#include "tests/support/SoundSamples.h"
#include "tests/support/ToneAnalysis.h"

namespace {

// The playing row, through a sound server of the test's own.
class ConverterPlaybackTest : public ConverterWindowTest {
protected:
    QPushButton* Listen() { return Button("Button6"); }
    QSlider* Slider() { return converter.findChild<QSlider*>("TrackBar1"); }
    QString Time() { return converter.findChild<QLabel*>("StaticText7")->text(); }

    // Waits, with the event loop running, until `done`, or against a hang until `most` ms pass.
    static bool WaitUntil(const std::function<bool()>& done, int most = 30000) {
        for (int waited = 0; !done() && waited < most; waited += 20) QTest::qWait(20);
        return done();
    }

    PulseServer server;
};

TEST_F(ConverterPlaybackTest, TheRowSitsUnderTheButtonsAndComesLastInTheTabOrder) {
    EXPECT_EQ(Listen()->geometry(), QRect(8, 208, 73, 25));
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
    for (QWidget* next : {static_cast<QWidget*>(Listen()), static_cast<QWidget*>(Slider()),
                          static_cast<QWidget*>(Edit("Edit1"))}) {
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
    EXPECT_EQ(Slider()->maximum(), 60 * 44100);
    EXPECT_EQ(Time(), "0:00 / 0:48");  // 60 s at 1.25 times the speed
    EXPECT_TRUE(WaitUntil([&] { return Slider()->value() > 0; }));
    Edit("Edit4")->setText("200");  // twice the speed: 30 s
    EXPECT_TRUE(Time().endsWith(" / 0:30")) << Time().toStdString();
    Edit("Edit4")->setText("2x");  // while typing: the last tempi play on, no error box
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
                 {"in.wav", "120", "", "'' ist kein gültiger Gleitkommawert."},
                 {"in.wav", "0", "120", "Gleitkommadivision durch Null."},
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
    QTest::mouseClick(Listen(), Qt::LeftButton);  // none at all: the same box, at once
    ASSERT_EQ(errors.texts.size(), 2);
    EXPECT_TRUE(errors.texts[1].startsWith(QString::fromUtf8("Keine Audioausgabe verfügbar (")));
    EXPECT_EQ(Listen()->text(), QString::fromUtf8("Anhören"));
    QTest::mouseClick(Button("Button3"), Qt::LeftButton);  // the window still converts
    EXPECT_TRUE(std::filesystem::exists(folder / "out.wav"));
    converter.close();
}

}  // namespace
