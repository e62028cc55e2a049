// The tempo meter's "Zuhören" through a sound server of the test's own, whose null sink's monitor
// is its default input: a drum loop played there fills the table as taps would, tapping goes on
// beside it, releasing it stops it, and with no server the error box says so.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "app/DirectAudioWork.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/PlayedIntoSink.h"
#include "tests/support/PulseServer.h"
#include "tests/support/SongMaker.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// Waits, with the event loop running, until `done`, or against a hang until `most` ms pass.
bool WaitUntil(const std::function<bool()>& done, int most = 60000) {
    for (int waited = 0; !done() && waited < most; waited += 20) QTest::qWait(20);
    return done();
}

class ListeningWindowTest : public MainWindowTest {
protected:
    ListeningWindowTest() { form.SetAudioWork(work); }

    int Measurements() const {
        int count = 0;
        for (const HistoryEntry& entry : form.meter().history()) count += entry.tempo != 0;
        return count;
    }
    QString Heard() { return Control<QLabel>("Label1")->text(); }

    DirectAudioWork work;
    TemporaryFolder folder;
};

class ListeningToAServer : public ListeningWindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << "pulseaudio did not start"; }
    PulseServer server;
};

TEST_F(ListeningToAServer, BeatsHeardFillTheTableAsTapsWould) {
    constexpr double kBpm = 128.6;
    WriteSound(folder / "loop.wav", MakeSong({.bpm = kBpm, .seconds = 60, .bass = true}));
    const PlayedIntoSink played(folder / "loop.wav");
    ASSERT_TRUE(played.playing());
    QTest::mouseClick(Listen(), Qt::LeftButton);
    EXPECT_TRUE(Listen()->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), Beat());
    // Tapping beside it: its own 16 count, untouched by the beats heard.
    QTest::mouseClick(Beat(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Measurements() >= 2; }));
    EXPECT_EQ(Status()->PanelText(2), "1(1)");
    const auto& history = form.meter().history();
    for (int row : {18, 19}) {
        EXPECT_NEAR(history[static_cast<std::size_t>(row)].tempo, kBpm, 0.01 * kBpm) << row;
        EXPECT_FALSE(Table()->Cell(0, row).isEmpty());
    }
    EXPECT_TRUE(Heard().startsWith(QString::fromUtf8("Gehört: 128,")) ||
                Heard().startsWith(QString::fromUtf8("Gehört: 64,")))
        << Heard().toStdString();
    EXPECT_TRUE(Status()->PanelText(1).startsWith("Durchschnitt: "));

    QTest::mouseClick(Listen(), Qt::LeftButton);
    EXPECT_FALSE(Listen()->isChecked());
    EXPECT_EQ(Heard(), "");
    QTest::mouseClick(Reset(), Qt::LeftButton);
    EXPECT_EQ(Measurements(), 0);
}

TEST_F(ListeningWindowTest, WithoutAServerTheErrorBoxSaysSoAndTheWindowGoesOn) {
    setenv("PULSE_SERVER", ("unix:" + std::string(folder / "none")).c_str(), 1);
    CapturedErrors errors;
    QTest::mouseClick(Listen(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !errors.texts.isEmpty(); }));
    EXPECT_TRUE(errors.texts.front().startsWith(QString::fromUtf8("Keine Toneingabe verfügbar")))
        << errors.texts.front().toStdString();
    EXPECT_FALSE(Listen()->isChecked());
    EXPECT_EQ(Heard(), "");
    Measure(1'000'000, 500);
    EXPECT_EQ(Status()->PanelText(1), "Durchschnitt: 120,000 BPM");
}

}  // namespace
