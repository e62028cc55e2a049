/*
 * Drives a TapMeter through a fake owner whose clock moves only when a test sets it, so every
 * tempo can be worked out by hand. Sixteen taps make a measurement, timed by the clock at the
 * first and the last. Its result comes back as status texts, table cells and a repaint, and
 * through the meter's own getters. The span is either the measurement's 15 intervals or, when the
 * pace fits, the 16 beats since the previous measurement's end. Initialize must come before the
 * first tap.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "meter/TapMeter.h"
#include "tests/support/DecimalSeparatorScope.h"

namespace {

// Stands in for the window: it supplies the time and records what the meter shows.
class FakeOwner : public TapMeterOwner {
public:
    int32_t now = 0;
    // Shows which taps look at the clock, something the resulting tempo alone would not reveal.
    int clockReads = 0;
    // The tests look at index 1, the average, and index 2, the beat within its bar.
    std::string panel[3];
    // Keeps the order of the beat texts, as `panel` remembers just the latest.
    std::vector<std::string> beatTexts;
    // Indexed by column, then row: column 0 holds tempi and column 1 averages, with the newest
    // measurement in row 19.
    std::string cells[2][20];
    int repaints = 0;

    int32_t Milliseconds() override {
        ++clockReads;
        return now;
    }
    void SetStatusText(int index, const std::string& text) override {
        panel[index] = text;
        if (index == 2) beatTexts.push_back(text);
    }
    std::string CellText(int col, int row) override { return cells[col][row]; }
    void SetCellText(int col, int row, const std::string& text) override { cells[col][row] = text; }
    void RepaintGraph() override { ++repaints; }
};

class TapMeterTest : public testing::Test {
protected:
    // Runs after the members below are built, so the decimal comma is already in force.
    TapMeterTest() { meter.Initialize(); }

    // Sixteen taps, the first at `first`, then `interval` ms apart. Returns the last tap's time.
    int32_t Measure(int32_t first, int32_t interval) {
        owner.now = first;
        for (int i = 0; i < 16; ++i) {
            if (i > 0)
                owner.now = static_cast<int32_t>(static_cast<uint32_t>(owner.now) + interval);
            meter.Tap();
        }
        return owner.now;
    }
    // New measurements enter at the end of the history and push older ones towards index 0.
    double Newest() const { return meter.history()[19].tempo; }

    // Declared first so that it takes effect before the meter exists and ends after it; the
    // expected texts, such as "120,000", depend on it. The owner likewise precedes the meter that
    // calls it.
    DecimalSeparatorScope comma{","};
    FakeOwner owner;
    TapMeter meter{owner};
};

TEST_F(TapMeterTest, StartsEmpty) {
    EXPECT_EQ(meter.displayRange().low, 0.0);
    EXPECT_EQ(meter.displayRange().high, 1.0);
    EXPECT_EQ(meter.average(), 0.0);
    for (const HistoryEntry& entry : meter.history()) {
        EXPECT_EQ(entry.tempo, 0.0);
        EXPECT_EQ(entry.average, 0.0);
    }
}

// Fifteen intervals of 500 ms are 7,500 ms, and 15 * 60000 / 7500 = 120; counting 16 beats would
// give 128. The beat texts read beat(bar), and the range reaches 1 BPM to either side of the
// tempo.
TEST_F(TapMeterTest, FirstMeasurementUsesItsOwnFifteenIntervals) {
    Measure(40'000'000, 500);
    const std::vector<std::string> beats = {"1(1)", "2(1)", "3(1)", "4(1)", "1(2)", "2(2)",
                                            "3(2)", "4(2)", "1(3)", "2(3)", "3(3)", "4(3)",
                                            "1(4)", "2(4)", "3(4)", "4(4)"};
    EXPECT_EQ(owner.beatTexts, beats);
    EXPECT_EQ(owner.clockReads, 2);  // the first and the sixteenth tap
    EXPECT_EQ(Newest(), 120.0);
    EXPECT_EQ(meter.history()[19].average, 120.0);
    EXPECT_EQ(owner.cells[0][19], "120,000");
    EXPECT_EQ(owner.cells[1][19], "120,000");
    EXPECT_EQ(owner.panel[1], "Durchschnitt: 120,000 BPM");
    EXPECT_EQ(meter.displayRange().low, 119.0);
    EXPECT_EQ(meter.displayRange().high, 121.0);
    EXPECT_EQ(owner.repaints, 1);
}

TEST_F(TapMeterTest, FirstMeasurementIgnoresAClockThatStartsNearZero) {
    // A monotonic clock read shortly after it started must not pass for a previous measurement.
    Measure(1'000, 500);
    // With the previous end taken as 0, the span would be 8,500 / 16 = 531.25 ms, close enough to
    // 500 to be accepted, and the tempo would come out near 112.9.
    EXPECT_EQ(Newest(), 120.0);
}

TEST_F(TapMeterTest, ChoosesTheSpanByHowWellTheTwoAgree) {
    const int32_t end = Measure(10'000'000, 500);
    // 600 ms to the next first tap: a = 8,100 / 16 = 506.25, b = 500: within 10 %, so the
    // 16 beats since the previous measurement count.
    const int32_t end2 = Measure(end + 600, 500);
    // About 118.52 BPM, where the measurement's own intervals would give 120, so the result shows
    // which span was used.
    EXPECT_DOUBLE_EQ(Newest(), 60000.0 / 506.25);
    // 2,500 ms pause: a = 10,000 / 16 = 625, b = 500, 25 % apart: own 15 intervals only.
    Measure(end2 + 2'500, 500);
    EXPECT_EQ(Newest(), 120.0);
}

TEST_F(TapMeterTest, TempoTextsOfUnevenSpans) {
    Measure(10'000'000, 0);  // then overwritten below; 16 taps in one reading are dropped
    const struct {
        int32_t span;
        const char* text;
    } cases[] = {{7'000, "128,571"}, {7'501, "119,984"}};
    int32_t at = 20'000'000;
    for (const auto& c : cases) {
        owner.now = at;
        // The first 15 taps share one reading because those in between are not timed. That allows
        // spans that do not divide by 15: 15 * 60000 / 7000 = 128.571.
        for (int i = 0; i < 15; ++i) meter.Tap();
        owner.now = at + c.span;
        meter.Tap();
        EXPECT_EQ(owner.cells[0][19], c.text);
        at += 1'000'000;
    }
}

TEST_F(TapMeterTest, AverageHistoryTableAndRangeFollowEachMeasurement) {
    // Pauses between measurements keep each tempo to its own intervals.
    Measure(1'000'000, 500);          // 120
    Measure(2'000'000, 480);          // 125
    Measure(3'000'000, 60000 / 118);  // 508 ms: 118.110...
    const double third = 60000.0 / 508;
    EXPECT_EQ(meter.history()[17].tempo, 120.0);
    EXPECT_EQ(meter.history()[18].tempo, 125.0);
    EXPECT_EQ(meter.history()[18].average, 122.5);
    EXPECT_DOUBLE_EQ(meter.history()[19].tempo, third);
    EXPECT_DOUBLE_EQ(meter.average(), (120.0 + 125.0 + third) / 3);
    EXPECT_EQ(meter.history()[16].tempo, 0.0);
    EXPECT_EQ(owner.cells[0][17], "120,000");
    EXPECT_EQ(owner.cells[1][18], "122,500");
    EXPECT_EQ(owner.cells[0][16], "");
    // The range spans every tempo so far with 1 BPM to spare: from 118.110 - 1 to 125 + 1.
    EXPECT_EQ(meter.displayRange().low, third - 1);
    EXPECT_EQ(meter.displayRange().high, 126.0);
}

// The second tempo, 125, raises only the upper end, and the third, 118.11, lowers only the lower.
// The fourth, 120, lies inside and changes nothing.
TEST_F(TapMeterTest, DisplayRangeOnlyWidens) {
    const int32_t intervals[] = {500, 480, 60000 / 118, 500};
    const double lows[] = {119.0, 119.0, 60000.0 / 508 - 1, 60000.0 / 508 - 1};
    int32_t at = 1'000'000;
    for (int i = 0; i < 4; ++i, at += 1'000'000) {
        Measure(at, intervals[i]);
        EXPECT_EQ(meter.displayRange().low, lows[i]) << i;
        EXPECT_EQ(meter.displayRange().high, i == 0 ? 121.0 : 126.0) << i;
    }
}

TEST_F(TapMeterTest, TheTwentyFirstMeasurementPushesOutTheFirst) {
    int32_t at = 1'000'000;
    for (int i = 0; i < 21; ++i, at += 1'000'000) Measure(at, 400 + i);  // 150, 149.6...
    EXPECT_DOUBLE_EQ(meter.history()[0].tempo, 60000.0 / 401);
    EXPECT_DOUBLE_EQ(meter.history()[19].tempo, 60000.0 / 420);
    // The text cuts off after the third decimal; rounding would show 149,626.
    EXPECT_EQ(owner.cells[0][0], "149,625");  // 60000 / 401 = 149.6259...
    double sum = 0;
    for (int i = 0; i < 21; ++i) sum += 60000.0 / (400 + i);
    // The divisor is 21 although the history holds 20 entries: a tempo that has left the table
    // still counts in the average. The small tolerance allows for a different order of rounding.
    EXPECT_NEAR(meter.average(), sum / 21, 1e-9);
}

TEST_F(TapMeterTest, ResetClearsTheViewButKeepsAverageAndLastEnd) {
    const int32_t end = Measure(1'000'000, 500);
    // The 2,500 ms pause gives (2,500 + 7,200) / 16 = 606.25 ms against 480, too far apart, so
    // this measurement is 125 by its own intervals.
    Measure(end + 2'500, 480);
    const double average = meter.average();
    owner.repaints = 0;
    meter.Reset();
    EXPECT_EQ(owner.panel[1], "");
    EXPECT_EQ(owner.panel[2], "");
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 2; ++col) EXPECT_EQ(owner.cells[col][row], "");
    for (const HistoryEntry& entry : meter.history()) EXPECT_EQ(entry.tempo, 0.0);
    EXPECT_EQ(meter.displayRange().low, 0.0);
    EXPECT_EQ(meter.displayRange().high, 1.0);
    EXPECT_EQ(owner.repaints, 1);
    EXPECT_EQ(meter.average(), average);

    // Tapping on at the old pace measures over the 16 beats since the last tap before the reset.
    const int32_t lastEnd = owner.now;
    owner.now = lastEnd + 600;
    meter.Tap();
    EXPECT_EQ(owner.panel[2], "1(1)");
    for (int i = 1; i < 16; ++i) {
        owner.now += 480;
        meter.Tap();
    }
    // The span since the last tap before the reset is 7,800 / 16 = 487.5 ms, within 10 % of 480.
    // It shows that Reset keeps the time of the last measurement's end.
    EXPECT_DOUBLE_EQ(Newest(), 60000.0 / ((600 + 15 * 480) / 16.0));
    EXPECT_EQ(meter.average(), Newest());  // the average starts afresh
    EXPECT_EQ(meter.history()[18].tempo, 0.0);
}

// If the five taps still counted, the eleventh tap of Measure would complete a measurement begun
// at 1,000,000 ms.
TEST_F(TapMeterTest, ResetInTheMiddleOfAMeasurementStartsANewOne) {
    owner.now = 1'000'000;
    for (int i = 0; i < 5; ++i) meter.Tap();
    meter.Reset();
    Measure(2'000'000, 500);
    EXPECT_EQ(Newest(), 120.0);
}

TEST_F(TapMeterTest, SpansAcrossTheClocksWrapAreRight) {
    // The first start passes INT32_MAX after six intervals and goes on at the negative end; the
    // second passes zero on its way. A new meter for each start has no earlier measurement to
    // refer to.
    for (int32_t first : {INT32_MAX - 3'000, -3'000}) {
        TapMeter fresh(owner);
        fresh.Initialize();
        owner.now = first;
        for (int i = 0; i < 16; ++i) {
            if (i > 0) owner.now = static_cast<int32_t>(static_cast<uint32_t>(owner.now) + 500);
            fresh.Tap();
        }
        EXPECT_EQ(fresh.history()[19].tempo, 120.0) << first;
        // Continuous tapping across the wrap keeps the 16-beat span.
        owner.now = static_cast<int32_t>(static_cast<uint32_t>(owner.now) + 600);
        for (int i = 0; i < 16; ++i) {
            if (i > 0) owner.now = static_cast<int32_t>(static_cast<uint32_t>(owner.now) + 500);
            fresh.Tap();
        }
        EXPECT_DOUBLE_EQ(fresh.history()[19].tempo, 60000.0 / 506.25) << first;
    }
}

TEST_F(TapMeterTest, SixteenTapsInOneClockReadingAreDropped) {
    Measure(1'000'000, 500);
    owner.repaints = 0;
    // The span is zero, from which no tempo can be computed. The beat text still runs to 4(4), but
    // history, table, average and range stay as they were and nothing is repainted.
    Measure(2'000'000, 0);
    EXPECT_EQ(owner.panel[2], "4(4)");
    EXPECT_EQ(owner.panel[1], "Durchschnitt: 120,000 BPM");
    EXPECT_EQ(owner.repaints, 0);
    EXPECT_EQ(meter.history()[18].tempo, 0.0);
    EXPECT_EQ(owner.cells[0][18], "");
    EXPECT_EQ(meter.average(), 120.0);
    EXPECT_EQ(meter.displayRange().high, 121.0);
    // The next tap starts a new measurement, measured against the last real one.
    owner.now = 3'000'000;
    meter.Tap();
    EXPECT_EQ(owner.panel[2], "1(1)");
}

}  // namespace
