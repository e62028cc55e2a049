// The fast paths of the resampling arithmetic against the plain extended-precision evaluation,
// which defines the output to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "resampling/Interpolation.h"
#include "resampling/PositionStepper.h"
#include "resampling/SampleMix.h"

namespace {

// Runs the stepper and the plain chain side by side; returns the first step where they part.
int64_t FirstDifference(double q, int64_t steps) {
    PositionStepper stepper(q);
    double fast = 0, plain = 0;
    for (int64_t k = 1; k <= steps; ++k) {
        fast = stepper.Next(fast);
        plain = static_cast<double>((static_cast<Extended>(plain) + q) + 1);
        if (fast != plain) return k;
    }
    return 0;
}

TEST(PositionStepper, FollowsTheExtendedChainForChosenRatios) {
    const double ratios[] = {1.25,
                             0.8,
                             1.0,
                             2.0,
                             0.5,
                             40.0 / 120,
                             10.0 / 100,
                             150.0 / 120,
                             128.571 / 120.003,
                             1 + 0x1p-33,
                             1 + 3 * 0x1p-34,
                             1 - 0x1p-33,
                             1 + 1e-9,
                             0.999999,
                             3.0,
                             0.001,
                             7.0 / 3};
    for (double ratio : ratios) {
        const double q = static_cast<double>(static_cast<Extended>(ratio) - 1);
        const int64_t steps = static_cast<int64_t>(std::min(3e6, 3e7 / ratio));
        EXPECT_EQ(FirstDifference(q, steps), 0) << "ratio " << ratio;
    }
}

TEST(PositionStepper, FollowsTheExtendedChainForTypedTempi) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> tempo(40'000, 250'000);  // three decimals, as typed
    for (int i = 0; i < 300; ++i) {
        const Extended source = tempo(random) / 1000.0, target = tempo(random) / 1000.0;
        const double q = static_cast<double>(target / source - 1);
        ASSERT_EQ(FirstDifference(q, 200'000), 0) << "q " << q;
    }
}

TEST(Interpolate, EqualsTheExtendedEvaluation) {
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_real_distribution<double> anyT(0.0, 1.0);
    std::uniform_int_distribution<int> quarter(1, 3);
    // Each pair of samples goes through both channels, once in each order.
    const auto check = [](double t, int16_t from, int16_t to) {
        const StereoSample mixed = Interpolate(t, HasShortFraction(t), {from, to}, {to, from});
        ASSERT_EQ(mixed.left, InterpolateExtended(t, from, to))
            << "t " << t << " from " << from << " to " << to;
        ASSERT_EQ(mixed.right, InterpolateExtended(t, to, from))
            << "t " << t << " from " << to << " to " << from;
    };
    for (int i = 0; i < 2'000'000; ++i) {
        const auto from = static_cast<int16_t>(sample(random));
        const auto to = static_cast<int16_t>(sample(random));
        check(anyT(random), from, to);
        check(quarter(random) / 4.0, from, to);
        // Near-ties: t a hair off one half between neighbours an odd step apart.
        const auto odd = static_cast<int16_t>(from < 32767 ? from + 1 : from - 1);
        check(std::nextafter(0.5, i % 2 ? 1.0 : 0.0), from, odd);
        check(0.5 + (i % 64) * 0x1p-40, from, odd);
    }
    for (double t : {0x1p-60, 1e-20, std::nextafter(1.0, 0.0), 0x1p-36, 0.5, 0.75})
        for (int from : {-32768, -1, 0, 1, 32767})
            for (int to : {-32768, -32767, 0, 32766, 32767})
                check(t, static_cast<int16_t>(from), static_cast<int16_t>(to));
}

TEST(RoundedIntegerMix, EqualsTheExtendedEvaluationForEveryWidth) {
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> anyT(0.0, 1.0);
    for (int bits : {8, 16, 24, 32}) {
        const int64_t highest = (int64_t{1} << (bits - 1)) - 1;
        std::uniform_int_distribution<int64_t> sample(-highest - 1, highest);
        // Each pair of samples goes through both channels of the stereo form, once in each
        // order, and through the scalar form.
        const TieMargins margins(bits);
        const auto check = [&](double t, int64_t a, int64_t b) {
            const auto from = static_cast<int32_t>(a);
            const auto to = static_cast<int32_t>(b);
            const long expected = std::lrint(ExtendedMix(t, from, to));
            ASSERT_EQ(RoundedIntegerMix(t, from, to, margins.At(t)), expected)
                << bits << " bits, t " << t << " from " << a << " to " << b;
            const int32_t froms[2] = {from, to}, tos[2] = {to, from};
            int32_t pair[2];
            RoundedIntegerMixPair(t, froms, tos, margins.At(t), pair);
            ASSERT_EQ(pair[0], expected) << bits << " bits, t " << t << " from " << a;
            ASSERT_EQ(pair[1], std::lrint(ExtendedMix(t, to, from)))
                << bits << " bits, t " << t << " from " << b;
        };
        for (int i = 0; i < 500'000; ++i) {
            const int64_t a = sample(random);
            const int64_t b = sample(random);
            check(anyT(random), a, b);
            // Near-ties: t a hair off one half between neighbours an odd step apart, and one
            // half itself, which rounds to even.
            const int64_t odd = a < highest ? a + 1 : a - 1;
            check(0.5, a, odd);
            check(std::nextafter(0.5, i % 2 ? 1.0 : 0.0), a, odd);
            check(0.5 + (i % 64 - 32) * 0x1p-45, a, odd);
            // Far apart: the tie lies at a large t x (b - a).
            check(0.5 + (i % 16 - 8) * 0x1p-53, -highest - 1, highest - (i % 2));
            // Short fractions, whose ties are decided without the extended path.
            check(std::ldexp(static_cast<double>(i % 4096), bits - 51 - (i % 3) * 4), a, b);
            check(std::ldexp(static_cast<double>(i % 8 * 2 + 1), -4), a, odd);
        }
        for (double t : {0x1p-60, 1e-20, std::nextafter(1.0, 0.0), 0.25, 0.5, 0.75})
            for (int64_t a : {-highest - 1, int64_t{-1}, int64_t{0}, int64_t{1}, highest})
                for (int64_t b : {-highest - 1, -highest, int64_t{0}, highest - 1, highest})
                    check(t, a, b);
    }
}

}  // namespace
