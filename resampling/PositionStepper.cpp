#include "resampling/PositionStepper.h"

#include <algorithm>
#include <cmath>

// For p in the binade [2^e, 2^(e+1)), with grid G = 2^(e-52) of the doubles there and
// G64 = 2^(e-63) of the extended values: p is a multiple of G, and p / G64 even. While p + q and
// p + q + 1 stay in the same binade, round64(p + q) = p + G64 x rhe(q / G64) and adding 1 is exact,
// so the step before its rounding to a double is p + D with D the same for every such p. The
// rounding to G then adds the constant G x round(D / G), unless D / G ends in exactly one half,
// where it would depend on the parity of p / G: such binades keep the extended steps.
void PositionStepper::Prepare(double position) {
    fastLow_ = 1;
    fastHigh_ = 0;
    if (!(position > 0) || !std::isfinite(q_)) return;
    int exponent;
    std::frexp(position, &exponent);  // position in [2^(exponent-1), 2^exponent)
    const double binadeLow = std::ldexp(1.0, exponent - 1);
    const double binadeHigh = std::ldexp(1.0, exponent);
    const double grid = std::ldexp(1.0, exponent - 1 - 52);
    // Generous margins for the rounding of the bounds themselves.
    const double low = binadeLow - std::min(q_, 0.0) + 4 * grid;
    const double high =
        binadeHigh - std::max(q_ + 1, 0.0) - 4 * std::max(grid, std::fabs(q_ + 1) * 0x1p-50);
    if (!(low <= high)) return;
    const Extended reference = low;  // any position of the binade's inside will do
    const Extended beforeRounding = (reference + q_) + 1;
    const Extended units = (beforeRounding - reference) / grid;  // D / G, exact
    const Extended whole = std::floor(units);
    if (units - whole == 0.5L) return;
    fastStep_ = static_cast<double>(std::nearbyint(units) * grid);
    fastLow_ = low;
    fastHigh_ = high;
}

// Inside the fast range the positions are multiples of the grid below the binade's top, and so
// are j x fastStep and their sums: every product and sum compared here is exact.
int64_t PositionStepper::FastSteps(double position) const {
    constexpr int64_t kCountless = int64_t{1} << 62;
    if (!InFastRange(position)) return 0;
    if (!(fastStep_ > 0)) return kCountless;
    const double room = std::floor((fastHigh_ - position) / fastStep_);
    auto further = static_cast<int64_t>(std::min(room, 0x1p62));
    while (further > 0 && position + static_cast<double>(further) * fastStep_ > fastHigh_)
        --further;
    while (position + static_cast<double>(further + 1) * fastStep_ <= fastHigh_) ++further;
    return further + 1;  // the step from the last position inside the range counts too
}

int64_t PositionStepper::StepsBelow(double position, double limit, int64_t most) const {
    if (most <= 0 || !(position < limit)) return 0;
    if (!(fastStep_ > 0)) return most;
    const double room = std::ceil((limit - position) / fastStep_) - 1;
    auto steps = static_cast<int64_t>(std::clamp(room, 0.0, static_cast<double>(most)));
    while (steps > 0 && !(position + static_cast<double>(steps) * fastStep_ < limit)) --steps;
    while (steps < most && position + static_cast<double>(steps + 1) * fastStep_ < limit) ++steps;
    return steps;
}

double PositionStepper::Advance(double position, int64_t steps) {
    while (steps > 0) {
        const int64_t fast = std::min(FastSteps(position), steps);
        if (fast > 0) {
            position += static_cast<double>(fast) * fastStep_;
            steps -= fast;
        } else {
            position = Next(position);
            --steps;
        }
    }
    return position;
}
