// The exact path's runs of frames, in every vector form this processor has, and the stepper's
// jumps that feed them, against the plain extended-precision evaluation, which defines the output
// to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

#include "converter/exact/InterpolationRun.h"
#include "resampling/Interpolation.h"
#include "resampling/PositionStepper.h"
#include "tests/support/RunCases.h"

namespace {

struct Form {
    const char* name;
    InterpolationRun run;
    bool available;
};

std::vector<Form> Forms() {
    return {{"SSE2", InterpolateRunSse2, true},
            {"AVX2", InterpolateRunAvx2, ProcessorHasAvx2()},
            {"AVX-512", InterpolateRunAvx512, ProcessorHasAvx512()}};
}

double PlainStep(double position, double q) {
    return static_cast<double>((static_cast<Extended>(position) + q) + 1);
}

// Input frames as bytes (left, right, little-endian), for any frame a run may read.
class Input {
public:
    // Random samples, or (nearTies) neighbours an odd step apart, where one half is a tie.
    Input(int64_t frames, bool nearTies, unsigned seed) : samples_(2 * frames) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> any(-32768, 32767);
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            const auto frame = static_cast<int>(i / 2);
            if (!nearTies) {
                samples_[i] = static_cast<int16_t>(any(random));
            } else {
                // Extremes too: the rise from -32768 to 32767 is the largest there is.
                const int base = frame % 97 == 0 ? -32768 : any(random) / 2 * 2;
                samples_[i] = static_cast<int16_t>(frame % 2 == 0   ? base
                                                   : base == -32768 ? 32767
                                                                    : base + 1);
            }
        }
    }

    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(samples_.data()); }
    int16_t Sample(int64_t frame, int channel) const { return samples_[2 * frame + channel]; }
    int64_t frames() const { return static_cast<int64_t>(samples_.size() / 2); }

private:
    std::vector<int16_t> samples_;  // little-endian, as on every x86-64
};

// Runs every available form over the frames after `position` and compares each frame with the
// extended evaluation at the position the plain chain of additions gives.
void ExpectEveryFormExact(const Input& input, double position, double step, int64_t count,
                          const std::string& what) {
    std::vector<int16_t> expected(2 * count);
    double p = position;
    for (int64_t j = 0; j < count; ++j) {
        p += step;  // exact by the caller's choice of position and step
        const auto n = static_cast<int64_t>(p);
        ASSERT_LT(n + 1, input.frames()) << what;
        const double t = p - static_cast<double>(n);
        for (int channel = 0; channel < 2; ++channel)
            expected[2 * j + channel] =
                InterpolateExtended(t, input.Sample(n, channel), input.Sample(n + 1, channel));
    }
    const auto firstFrame = static_cast<int64_t>(position + step);
    for (const Form& form : Forms()) {
        if (!form.available) {
            std::cout << "[   NOTE   ] " << form.name << " is not on this processor\n";
            continue;
        }
        std::vector<int16_t> got(2 * count + 2, 0x5A5A);  // the last frame must stay untouched
        form.run({input.bytes() + 4 * firstFrame, firstFrame, position, step, count,
                  reinterpret_cast<uint8_t*>(got.data())});
        for (int64_t j = 0; j < count; ++j) {
            ASSERT_EQ(got[2 * j], expected[2 * j])
                << form.name << ", " << what << ": frame " << j << " left";
            ASSERT_EQ(got[2 * j + 1], expected[2 * j + 1])
                << form.name << ", " << what << ": frame " << j << " right";
        }
        EXPECT_EQ(got[2 * count], 0x5A5A) << form.name << ", " << what << ": wrote past the run";
    }
}

TEST(InterpolationRun, EveryFormEqualsTheExtendedEvaluation) {
    const Input random(20000, false, 1), ties(20000, true, 2);
    // Fractions are long (finer than 2^-36) only below 2^16.
    for (const RunCase& c : RunCases()) {
        const RunCase run = OnGrid(c);
        const double step = run.step;
        ASSERT_LT(run.position + (run.count + 1) * step,
                  std::ldexp(1.0, std::ilogb(run.position) + 1))
            << "the run leaves its binade";
        for (const Input* input : {&random, &ties}) {
            const std::string what = "position " + std::to_string(run.position) + ", step " +
                                     std::to_string(step) + ", " + std::to_string(run.count) +
                                     (input == &ties ? " frames, near-ties" : " frames");
            ExpectEveryFormExact(*input, run.position, step, run.count, what);
        }
    }
}

TEST(InterpolationRun, EveryFormFollowsTheStepperToTheBinadeEdges) {
    // Runs as the converter makes them: from a position of the plain chain, as many steps as the
    // stepper's fast range allows, which ends just short of the next power of two.
    const Input ties(70000, true, 3);
    for (const double ratio : {0.8, 1.25, 128.571 / 120.003, 0.37, 1.9999, 2.7}) {
        const double q = static_cast<double>(static_cast<Extended>(ratio) - 1);
        PositionStepper stepper(q);
        double position = 0;
        for (int64_t k = 0; position < 60000;) {
            const double next = stepper.Next(position);
            ASSERT_EQ(next, PlainStep(position, q)) << ratio << " at " << k;
            position = next;
            ++k;
            const int64_t count = std::min<int64_t>(stepper.FastSteps(position), 50000);
            if (count < 8) continue;
            ExpectEveryFormExact(
                ties, position, stepper.fastStep(), count,
                "ratio " + std::to_string(ratio) + " from " + std::to_string(position));
            position = stepper.Advance(position, count);
            k += count;
        }
    }
}

TEST(PositionStepper, JumpsLandWhereTheExtendedChainDoes) {
    for (const double ratio : {0.8, 1.25, 1.0, 0.5, 3.0, 0.001, 128.571 / 120.003, 1 + 0x1p-33}) {
        const double q = static_cast<double>(static_cast<Extended>(ratio) - 1);
        std::vector<double> plain{0};
        while (plain.back() < 70000 && plain.size() < 400000)
            plain.push_back(PlainStep(plain.back(), q));
        PositionStepper stepper(q);
        // From every 997th pass: the fast steps are the chain's, the one after them leaves the
        // range; StepsBelow agrees with counting; Advance jumps anywhere.
        for (std::size_t k = 1; k + 1 < plain.size(); k += 997) {
            stepper.Next(plain[k - 1]);  // prepares the range of that binade
            const double position = plain[k];
            const int64_t fast = stepper.FastSteps(position);
            const int64_t checked = std::min<int64_t>(fast, plain.size() - 1 - k);
            for (int64_t j = 1; j <= checked; j += std::max<int64_t>(1, checked / 50)) {
                ASSERT_EQ(position + static_cast<double>(j) * stepper.fastStep(), plain[k + j])
                    << ratio << " from " << k << ", step " << j;
            }
            // The range holds every position a fast step starts from, and no further one.
            if (fast > 0 && k + fast < plain.size()) {
                EXPECT_TRUE(stepper.InFastRange(plain[k + fast - 1])) << ratio << " from " << k;
                EXPECT_FALSE(stepper.InFastRange(plain[k + fast])) << ratio << " from " << k;
            }
            const double limit = position + 123.4;
            const int64_t below = stepper.StepsBelow(position, limit, checked);
            int64_t counted = 0;
            while (counted < checked && plain[k + counted + 1] < limit) ++counted;
            ASSERT_EQ(below, counted) << ratio << " from " << k;
            const int64_t far = std::min<int64_t>(plain.size() - 1 - k, 54321);
            ASSERT_EQ(stepper.Advance(position, far), plain[k + far]) << ratio << " from " << k;
        }
    }
}

}  // namespace
