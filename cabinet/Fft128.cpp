#include "cabinet/Fft128.h"

#include "cabinet/VectorMath.h"

#include <cmath>

namespace gnasher {
namespace {

constexpr int kStages = 7;

// Pairs of butterflies per stage: one for the first stage (its two
// butterflies share w0), half / 2 for the others.
constexpr int stagePairStart(int stage) {
    int start = 0;
    for (int s = 0; s < stage; ++s) start += s == 0 ? 1 : (1 << s) / 2;
    return start;
}

}  // namespace

void buildFftTables(FftTables& tables) {
    constexpr double pi = 3.14159265358979323846;
    for (int k = 0; k < 64; ++k) {
        const double angle = 2.0 * pi * k / 128.0;
        tables.twiddles[k][0] = static_cast<float>(std::cos(angle));
        tables.twiddles[k][1] = static_cast<float>(-std::sin(angle));
    }
    for (uint32_t i = 0; i < 128; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
        tables.bitReverse[i] = r;
    }
    for (int s = 0; s < kStages; ++s) {
        const int half = 1 << s;
        const int stride = 64 / half;
        const int pairs = s == 0 ? 1 : half / 2;
        for (int p = 0; p < pairs; ++p) {
            float* re = tables.stageTwiddles[stagePairStart(s) + p][0];
            float* im = tables.stageTwiddles[stagePairStart(s) + p][1];
            for (int lane = 0; lane < 2; ++lane) {
                const int k = s == 0 ? 0 : 2 * p + lane;
                const float* w = tables.twiddles[k * stride];
                re[2 * lane] = w[0];
                re[2 * lane + 1] = w[0];
                im[2 * lane] = -w[1];
                im[2 * lane + 1] = w[1];
            }
        }
    }
}

void fft128(const FftTables& tables, float* data, bool inverse) {
    vec::fft128Kernel(tables, data, inverse);
}

}  // namespace gnasher
