// Beats heard made into measurements: 16 in a row, a gap or a break starting anew.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "meter/HeardBeats.h"

namespace {

// The measurements that `beats` make, in order; a negative time stands for a break.
std::vector<double> Measured(const std::vector<double>& beats) {
    HeardBeats heard;
    std::vector<double> tempi;
    for (double beat : beats) {
        if (beat < 0) {
            heard.Break();
        } else if (const std::optional<double> tempo = heard.Add(beat)) {
            tempi.push_back(*tempo);
        }
    }
    return tempi;
}

std::vector<double> Beats(double from, double interval, int count) {
    std::vector<double> beats;
    for (int i = 0; i < count; ++i) beats.push_back(from + i * interval);
    return beats;
}

std::vector<double> Joined(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(HeardBeats, SixteenInARowMakeOneMeasurement) {
    const struct {
        const char* name;
        std::vector<double> beats;
        std::vector<double> tempi;
    } cases[] = {
        {"fifteen", Beats(0, 0.5, 15), {}},
        {"sixteen", Beats(0, 0.5, 16), {120}},
        {"thirty-two", Beats(3, 0.4, 32), {150, 150}},
        // A beat after a gap starts the next sixteen: the ten before make nothing.
        {"gap", Joined(Beats(0, 0.5, 10), Beats(10, 0.6, 16)), {100}},
        {"break", Joined(Joined(Beats(0, 0.5, 10), {-1}), Beats(5.5, 0.5, 16)), {120}},
    };
    for (const auto& [name, beats, tempi] : cases) {
        const std::vector<double> measured = Measured(beats);
        ASSERT_EQ(measured.size(), tempi.size()) << name;
        for (std::size_t i = 0; i < tempi.size(); ++i)
            EXPECT_NEAR(measured[i], tempi[i], 1e-9) << name;
    }
}

}  // namespace
