// The straight beat grid under the faults of a beat tracker: jitter, missed beats, stray beats.
#include <gtest/gtest.h>

#include <random>

#include "analysis/BeatGrid.h"

namespace {

std::vector<double> Beats(double period, int count, double jitter, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> off(-jitter, jitter);
    std::vector<double> times;
    for (int n = 0; n < count; ++n) times.push_back(1.3 + n * period + off(random));
    return times;
}

TEST(BeatGrid, FitsThePeriodFarBelowTheJitterOfTheBeats) {
    const double period = 60 / 123.45;
    // Beats on the tracker's frames of 512 samples: up to 5.8 ms off.
    const std::vector<double> times = Beats(period, 400, 0.0058, 1);
    const auto grid = FitBeatGrid(times, period * 1.01);
    ASSERT_TRUE(grid);
    EXPECT_NEAR(60 / grid->period, 123.45, 0.01);
    EXPECT_EQ(grid->beatsOnGrid, 400);
}

TEST(BeatGrid, MissedAndStrayBeatsNeitherBendNorShiftIt) {
    const double period = 0.5;
    std::vector<double> times = Beats(period, 300, 0.004, 2);
    std::vector<double> tracked;
    std::mt19937 random(3);
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i % 7 == 3) continue;                             // missed
        if (i % 11 == 5) tracked.push_back(times[i] - 0.19);  // a stray one before it
        tracked.push_back(times[i]);
    }
    // A beatless intro: beats at no period at all.
    std::vector<double> intro;
    for (double t = 0.05; t < 1.2; t += 0.37) intro.push_back(t);
    tracked.insert(tracked.begin(), intro.begin(), intro.end());
    const auto guesses = PeriodGuesses(tracked);
    ASSERT_FALSE(guesses.empty());
    EXPECT_NEAR(guesses.front(), period, 0.01);
    const auto grid = FitBeatGrid(tracked, guesses.front());
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid->period, period, 1e-5);
    EXPECT_LT(grid->spread, 0.02);
}

TEST(BeatGrid, GuessesThePeriodFromMultiples) {
    // A tracker that reports only some beats leaves whole multiples of the period.
    std::vector<double> times{0};
    const int multiples[] = {1, 5, 2, 4, 7, 3, 7, 7, 7, 10, 7, 4, 3, 11, 3, 7};
    for (int i = 0; i < 3; ++i)
        for (int m : multiples) times.push_back(times.back() + m * 0.4286);
    const auto guesses = PeriodGuesses(times);
    ASSERT_FALSE(guesses.empty());
    EXPECT_NEAR(guesses.front(), 0.4286, 0.002);
}

TEST(BeatGrid, TooFewBeatsGiveNoGrid) {
    EXPECT_FALSE(FitBeatGrid(Beats(0.5, 7, 0, 1), 0.5));
    EXPECT_FALSE(FitBeatGrid({}, 0.5));
}

}  // namespace
