// An onset curve less its mean over `reach` values on either side: how far each value rises
// above what is around it (a kick's peak stands out; a swell does not). Negative below.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

inline std::vector<double> AboveLocalMean(const std::vector<double>& curve, std::size_t reach) {
    std::vector<double> sums{0};
    for (double v : curve) sums.push_back(sums.back() + v);
    std::vector<double> above(curve.size());
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const std::size_t from = i > reach ? i - reach : 0;
        const std::size_t to = std::min(curve.size(), i + reach + 1);
        above[i] = curve[i] - (sums[to] - sums[from]) / static_cast<double>(to - from);
    }
    return above;
}
