// The general path's runs of integers into integers of the same width, in every vector form this
// processor has, against the plain extended-precision evaluation, at every width, in mono and
// stereo, near ties, at the extremes, and far into long files.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "converter/general/MixRun.h"
#include "resampling/Interpolation.h"
#include "resampling/PositionStepper.h"
#include "resampling/SampleMix.h"
#include "tests/support/RunCases.h"

namespace {

struct Form {
    const char* name;
    RunForm<int32_t> run;
    bool available;
};

void OneAtATime(const MixRun& run) { RunFrames(run, 0, run.count); }

std::vector<Form> Forms() {
    return {{"one at a time", OneAtATime, true},
            {"SSE2", MixRunSse2, true},
            {"AVX2", MixRunAvx2, __builtin_cpu_supports("avx2") != 0},
            {"AVX-512", MixRunAvx512, __builtin_cpu_supports("avx512f") != 0}};
}

// Frames of `bits`-bit samples in their own range: random, or (nearTies) neighbours an odd step
// apart, so that one half is a tie, the extremes beside each other among them.
std::vector<int32_t> Samples(int64_t frames, int channels, int bits, bool nearTies, unsigned seed) {
    const int64_t lowest = -(int64_t{1} << (bits - 1));
    const int64_t highest = -lowest - 1;
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int64_t> any(lowest, highest);
    std::vector<int32_t> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto frame = static_cast<int64_t>(i) / channels;
        int64_t value = any(random);
        if (nearTies) {
            const int64_t base = frame % 97 < 2 ? lowest : any(random) / 2 * 2;
            const int64_t odd = 2 * (static_cast<int64_t>(random() % 5)) + 1;
            value = frame % 2 == 0   ? base
                    : base == lowest ? highest
                                     : std::min(base + odd, highest);
        }
        samples[i] = static_cast<int32_t>(value);
    }
    return samples;
}

// Every available form over the frames after `position`, each output sample against the
// extended evaluation at the position of the plain chain of additions, at full scale.
void ExpectEveryFormExact(const std::vector<int32_t>& samples, int64_t firstFrame, int channels,
                          int bits, const RunCase& c, const std::string& what) {
    const auto count = static_cast<std::size_t>(c.count * channels);
    std::vector<int32_t> expected(count);
    double p = c.position;
    for (int64_t j = 0; j < c.count; ++j) {
        p += c.step;  // exact by the caller's choice of position and step
        const auto n = static_cast<int64_t>(p);
        const int64_t at = (n - firstFrame) * channels;
        ASSERT_GE(at, 0) << what;
        ASSERT_LT(static_cast<std::size_t>(at + 2 * channels), samples.size() + 1) << what;
        const double t = p - static_cast<double>(n);
        for (int ch = 0; ch < channels; ++ch)
            expected[static_cast<std::size_t>(j * channels + ch)] = FullScale(
                static_cast<int32_t>(
                    std::lrint(ExtendedMix(t, samples[static_cast<std::size_t>(at + ch)],
                                           samples[static_cast<std::size_t>(at + channels + ch)]))),
                bits);
    }
    for (const Form& form : Forms()) {
        if (!form.available) {
            std::cout << "[   NOTE   ] " << form.name << " is not on this processor\n";
            continue;
        }
        std::vector<int32_t> got(count + 1, 0x5A5A5A5A);  // the one after must stay untouched
        form.run({samples.data(), firstFrame, static_cast<int64_t>(samples.size()) / channels,
                  c.position, c.step, c.count, channels, bits, got.data()});
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(got[i], expected[i]) << form.name << ", " << what << ": sample " << i;
        EXPECT_EQ(got[count], 0x5A5A5A5A) << form.name << ", " << what << ": wrote past the run";
    }
}

TEST(MixRun, EveryFormEqualsTheExtendedEvaluation) {
    for (const int channels : {1, 2}) {
        for (const int bits : {8, 16, 24, 32}) {
            const int64_t frames = 20000;
            const std::vector<int32_t> random = Samples(frames, channels, bits, false, bits);
            const std::vector<int32_t> ties = Samples(frames, channels, bits, true, bits + 1);
            for (const RunCase& c : RunCases()) {
                const RunCase run = OnGrid(c);
                ASSERT_LT(run.position + static_cast<double>(run.count + 2) * run.step,
                          std::ldexp(1.0, std::ilogb(run.position) + 1))
                    << "the run leaves its binade";
                for (const auto* samples : {&random, &ties}) {
                    const std::string what =
                        std::to_string(channels) + " channels, " + std::to_string(bits) +
                        " bits, position " + std::to_string(run.position) + ", step " +
                        std::to_string(run.step) + ", " + std::to_string(run.count) + " frames" +
                        (samples == &ties ? ", near-ties" : "");
                    ExpectEveryFormExact(*samples, 0, channels, bits, run, what);
                }
            }
        }
    }
}

// Files of more than 2^31 frames (13 hours at 44.1 kHz): the forms index the frames held, not the
// file, so positions past any 32-bit index still find their pairs.
TEST(MixRun, EveryFormFindsItsPairsFarIntoALongFile) {
    for (const int channels : {1, 2}) {
        const std::vector<int32_t> ties = Samples(8192, channels, 24, true, 5);
        for (const double start : {3'000'000'000.0, 9'000'000'123.0}) {
            const RunCase run = OnGrid({start + 10, 1.25, 6000});
            ExpectEveryFormExact(
                ties, static_cast<int64_t>(start), channels, 24, run,
                std::to_string(channels) + " channels from frame " + std::to_string(start));
        }
    }
}

// The frames held end with the last pair the run reads: no load may reach past it (the address
// sanitizer watches the end of the vector), whatever the step.
TEST(MixRun, EveryFormReadsNoFrameBeyondTheLastPair) {
    for (const int channels : {1, 2}) {
        for (const double ratio : {0.8, 1.25, 1.9999, 2.0, 2.5}) {
            for (const int64_t count : {40, 41, 42, 43, 44, 45, 46, 47}) {
                const RunCase run = OnGrid({1024.25, ratio, count});
                const auto last =
                    static_cast<int64_t>(run.position + static_cast<double>(run.count) * run.step);
                const int64_t first = 1020;
                const std::vector<int32_t> held =
                    Samples(last + 2 - first, channels, 16, true, static_cast<unsigned>(count));
                ExpectEveryFormExact(held, first, channels, 16, run,
                                     std::to_string(channels) + " channels, step " +
                                         std::to_string(ratio) + ", " + std::to_string(count) +
                                         " frames");
            }
        }
    }
}

TEST(MixRun, EveryFormFollowsTheStepperToTheBinadeEdges) {
    // Runs as the converter makes them: from a position of the plain chain, as many steps as the
    // stepper's fast range allows, which ends just short of the next power of two.
    for (const int channels : {1, 2}) {
        const std::vector<int32_t> ties = Samples(70000, channels, 16, true, 3);
        for (const double ratio : {0.8, 1.25, 128.571 / 120.003, 0.37, 1.9999, 2.7}) {
            const double q = static_cast<double>(static_cast<Extended>(ratio) - 1);
            PositionStepper stepper(q);
            double position = 0;
            while (position < 60000) {
                position = stepper.Next(position);
                const int64_t count = std::min<int64_t>(stepper.FastSteps(position), 50000);
                if (count < 8) continue;
                ExpectEveryFormExact(
                    ties, 0, channels, 16, {position, stepper.fastStep(), count},
                    "ratio " + std::to_string(ratio) + " from " + std::to_string(position));
                position = stepper.Advance(position, count);
            }
        }
    }
}

}  // namespace
