#pragma once
// Signal level figures for the tests.
#include <cmath>
#include <cstddef>
#include <vector>

namespace gnasher::testing {

// Root mean square of [from, end).
inline double rms(const std::vector<float>& v, size_t from = 0) {
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(v.size() - from));
}

}  // namespace gnasher::testing
