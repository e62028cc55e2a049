// The general path's runs of floats into floats, in every vector form this processor has, against
// the plain extended-precision evaluation bit for bit: random samples, neighbours a few floats
// apart whose mixes fall on and beside the points where the rounding changes, zeros of both
// signs, subnormals, the largest floats, infinities and NaNs, in mono and stereo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "converter/general/MixRun.h"
#include "resampling/Interpolation.h"
#include "tests/support/RunCases.h"

namespace {

// Runs the float mixing code in its scalar and vector forms and compares the raw bits of the
// results with a reference. Samples makes one input per channel count and kind, RunCases supplies
// positions and steps, and ExpectEveryFormExact computes the reference once before it hands the
// same input to the forms listed by Forms. A form that the processor lacks is skipped with a
// printed note and does not fail the test.
struct Form {
    const char* name;
    RunForm<float> run;
    bool available;
};

// Gives RunFrames the signature of a run form by passing the whole range from 0 to count, so that
// it can stand in the list and be held to the same bits as the vector forms.
void OneAtATime(const FloatRun& run) { RunFrames(run, 0, run.count); }

std::vector<Form> Forms() {
    return {{"one at a time", OneAtATime, true},
            {"AVX2", FloatRunAvx2, __builtin_cpu_supports("avx2") != 0},
            {"AVX-512", FloatRunAvx512, __builtin_cpu_supports("avx512f") != 0}};
}

enum class Kind { kRandom, kNeighbours, kSpecial };

std::vector<float> Samples(int64_t frames, int channels, Kind kind, unsigned seed) {
    using Limits = std::numeric_limits<float>;
    // Zeros of both signs fill 6 of the 20 places, so pairs of zeros with equal or opposite signs
    // come up often; the sign of such a mix is part of the expected bits.
    const float special[] = {0.0f,
                             -0.0f,
                             0.0f,
                             0.0f,
                             -0.0f,
                             -0.0f,
                             Limits::denorm_min(),
                             -Limits::min(),
                             Limits::max(),
                             -Limits::max(),
                             Limits::infinity(),
                             -Limits::infinity(),
                             Limits::quiet_NaN(),
                             7.5f,
                             -7.5f,
                             1e-30f,
                             1e30f,
                             0.25f,
                             -0.25f,
                             1.0f};
    std::mt19937 random(seed);
    std::normal_distribution<float> any(0, 0.5f);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto frame = static_cast<int64_t>(i) / channels;
        float value = any(random);
        // Odd frames are built from the frame before, so i is at least channels here and the index
        // cannot fall below zero.
        if (kind == Kind::kNeighbours && frame % 2 == 1) {
            // A few floats above or below the frame before: mixes on and beside the middles.
            value = samples[i - channels];
            const float towards = random() % 2 ? Limits::infinity() : -Limits::infinity();
            for (unsigned k = random() % 3 + 1; k > 0; --k) value = std::nextafter(value, towards);
        } else if (kind == Kind::kSpecial) {
            value = special[random() % std::size(special)];
            // On average a quarter of the samples negate the one a frame earlier, which makes a
            // mix cancel: halfway between max and -max it is zero, and infinity against its
            // negative gives NaN. The first frame has no predecessor, hence the bound.
            if (random() % 4 == 0 && i >= static_cast<std::size_t>(channels))
                value = -samples[i - channels];
        }
        samples[i] = value;
    }
    return samples;
}

void ExpectEveryFormExact(const std::vector<float>& samples, int channels, const RunCase& c,
                          const std::string& what) {
    const auto count = static_cast<std::size_t>(c.count * channels);
    std::vector<float> expected(count);
    double p = c.position;
    for (int64_t j = 0; j < c.count; ++j) {
        p += c.step;  // exact by the choice of position and step
        const auto n = static_cast<int64_t>(p);
        // Mixing reads frames n and n + 1, so n + 2 frames must exist. With 20000 frames n may
        // reach 19998; beyond that the function returns before a form is run.
        ASSERT_LE(static_cast<std::size_t>((n + 2) * channels), samples.size()) << what;
        const double t = p - static_cast<double>(n);
        for (int ch = 0; ch < channels; ++ch)
            expected[static_cast<std::size_t>(j * channels + ch)] = static_cast<float>(
                ExtendedMix(t, samples[static_cast<std::size_t>(n * channels + ch)],
                            samples[static_cast<std::size_t>((n + 1) * channels + ch)]));
    }
    for (const Form& form : Forms()) {
        if (!form.available) {
            std::cout << "[   NOTE   ] " << form.name << " is not on this processor\n";
            continue;
        }
        std::vector<float> got(count + 1, 1234.5f);  // the one after must stay untouched
        // The form is handed the position before its first frame; like the loop above, it has to
        // add the step before mixing.
        form.run({samples.data(), 0, static_cast<int64_t>(samples.size()) / channels, c.position,
                  c.step, c.count, channels, 32, got.data()});
        // Compares bytes because == would accept 0.0 for -0.0 and would reject a NaN that matches.
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(float)), 0)
                << form.name << ", " << what << ": sample " << i << " is " << got[i] << ", not "
                << expected[i];
        EXPECT_EQ(got[count], 1234.5f) << form.name << ", " << what << ": wrote past the run";
    }
}

TEST(FloatRun, EveryFormEqualsTheExtendedEvaluationBitForBit) {
    for (const int channels : {1, 2}) {
        for (const Kind kind : {Kind::kRandom, Kind::kNeighbours, Kind::kSpecial}) {
            const std::vector<float> samples =
                Samples(20000, channels, kind, static_cast<unsigned>(kind) + 7);
            for (const RunCase& c : RunCases()) {
                const RunCase run = OnGrid(c);
                ExpectEveryFormExact(samples, channels, run,
                                     std::to_string(channels) + " channels, kind " +
                                         std::to_string(static_cast<int>(kind)) + ", position " +
                                         std::to_string(run.position) + ", step " +
                                         std::to_string(run.step) + ", " +
                                         std::to_string(run.count) + " frames");
            }
        }
    }
}

}  // namespace
