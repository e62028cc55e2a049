// The attack near a place in the fine onsets (OnsetStrength): the strongest rise within reach,
// to a fraction of a block (a parabola through the peak and its neighbours).
#pragma once

#include <optional>
#include <vector>

struct OnsetPeak {
    double at;  // in blocks
    double height;
};

// Within `reach` blocks of block `around`; none where nothing rises there.
std::optional<OnsetPeak> OnsetPeakNear(const std::vector<float>& onsets, double around,
                                       double reach);
