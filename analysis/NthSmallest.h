// The value that would stand at a given place if the values were sorted: a median, a
// percentile, without sorting them all. The copy is the caller's to give.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T>
T NthSmallest(std::vector<T> values, std::size_t n) {
    const auto place = values.begin() + static_cast<std::ptrdiff_t>(n);
    std::nth_element(values.begin(), place, values.end());
    return *place;
}
