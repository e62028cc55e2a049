/*
 * Takes the highest value in a window cut to the curve, then shifts its index by the parabola's
 * vertex; on a tie the earliest block wins.
 */
#include "analysis/OnsetPeak.h"

#include <algorithm>
#include <cmath>

std::optional<OnsetPeak> OnsetPeakNear(const std::vector<float>& onsets, double around,
                                       double reach) {
    // The first and last blocks are left out so that both neighbours exist; under three values the
    // window is empty.
    const auto from = static_cast<long>(std::max(1.0, std::ceil(around - reach)));
    const auto to = static_cast<long>(
        std::min(static_cast<double>(onsets.size()) - 2, std::floor(around + reach)));
    long best = -1;
    for (long j = from; j <= to; ++j)
        if (best < 0 ||
            onsets[static_cast<std::size_t>(j)] > onsets[static_cast<std::size_t>(best)])
            best = j;
    if (best < 0 || !(onsets[static_cast<std::size_t>(best)] > 0)) return std::nullopt;
    const double left = onsets[static_cast<std::size_t>(best - 1)];
    const double middle = onsets[static_cast<std::size_t>(best)];
    const double right = onsets[static_cast<std::size_t>(best + 1)];
    const double curvature = left - 2 * middle + right;
    // Heights 1, 4, 3 give curvature -4 and shift 0.25, towards the higher neighbour.
    const double shift = curvature < 0 ? 0.5 * (left - right) / curvature : 0;
    return OnsetPeak{static_cast<double>(best) + std::clamp(shift, -0.5, 0.5), middle};
}
