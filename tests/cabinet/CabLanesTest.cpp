// The four-lane multiply-add of the portable cabinet kernels rounds once, as
// a fused instruction does, on every target: on x86-64 without FMA (this
// test's own build) it is worked out in double, where a sum that lands
// exactly halfway between two floats needs its own care.
#include "cabinet/CabLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace gnasher::vec {
namespace {

struct Triple {
    float acc, a, b;
};

void expectFused(const std::vector<Triple>& cases) {
    for (size_t i = 0; i + 4 <= cases.size(); i += 4) {
        V4 acc, a, b;
        for (int k = 0; k < 4; ++k) {
            acc[k] = cases[i + k].acc;
            a[k] = cases[i + k].a;
            b[k] = cases[i + k].b;
        }
        const V4 r = mulAdd(acc, a, b);
        for (int k = 0; k < 4; ++k) {
            const float expected = std::fma(a[k], b[k], acc[k]);
            const float got = r[k];
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << a[k] << " * " << b[k] << " + " << acc[k] << ": " << got << " instead of " << expected;
        }
    }
}

TEST(CabLanes, MultiplyAddRoundsOnceForOrdinaryValues) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Triple> cases;
    for (int i = 0; i < 40000; ++i) cases.push_back({u(rng) * 100.0f, u(rng), u(rng) * 0.01f});
    // Products and sums that cancel, and zeros of both signs.
    cases.push_back({-1.0f, 1.0f, 1.0f});
    cases.push_back({0.0f, -0.0f, 1.0f});
    cases.push_back({-0.0f, 0.0f, -1.0f});
    cases.push_back({1e30f, 1e30f, 1e8f});
    expectFused(cases);
}

// Sums whose double result lies exactly halfway between two floats while the
// exact value is a hair off it: acc an odd float near 1, and a product of
// 2^-24 (1 - k^2 2^-46), half a float step less a sliver that double cannot
// hold beside 1. Added, the nearest float is the odd one (acc); subtracted
// from the next odd float, again the odd one. Rounding the double sum, ties
// to even, would give the even neighbour both times; mirrored for negative
// values.
TEST(CabLanes, MultiplyAddRoundsTheHalfwaySumsAsTheExactValue) {
    std::vector<Triple> cases;
    const float step = std::ldexp(1.0f, -23);
    for (float sign : {1.0f, -1.0f}) {
        for (int k = 1; k <= 40; ++k) {
            const float a = std::ldexp(1.0f + static_cast<float>(k) * step, -24);
            const float b = 1.0f - static_cast<float>(k) * step;
            const float odd = 1.0f + static_cast<float>(2 * (k % 7) + 1) * step;
            cases.push_back({sign * odd, sign * a, b});
            cases.push_back({sign * (odd + 2.0f * step), -sign * a, b});
        }
    }
    expectFused(cases);
}

}  // namespace
}  // namespace gnasher::vec
