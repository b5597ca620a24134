// The network step for any processor: exact scalar fused multiply-adds lane
// by lane (slower than the vector forms, same results).
#include <cmath>
#include <cstring>

#include "capture/CaptureNetworkKernel.h"

namespace gnasher {

namespace {

// Builds the network step from plain loops over four floats. PortableLanes passes this one set of
// lanes to runNetworkStep as both its wide and its narrow type, and kCaptureNetworkPortable pairs
// the resulting function with its name.
struct Lanes4 {
    struct V {
        float f[4];
    };
    static constexpr int W = 4;
    static constexpr int kMaxVectors = 6;
    static inline V load(const float* p) {
        V v;
        std::memcpy(v.f, p, sizeof v.f);
        return v;
    }
    static inline void store(float* p, V v) { std::memcpy(p, v.f, sizeof v.f); }
    static inline V splat(float x) { return V{{x, x, x, x}}; }
    // One rounding per lane; a separate multiply and add would round twice and could change the
    // low bits.
    static inline V fma(V a, V b, V c) {
        for (int i = 0; i < 4; ++i) c.f[i] = std::fma(a.f[i], b.f[i], c.f[i]);
        return c;
    }
    static inline V mul(V a, V b) {
        for (int i = 0; i < 4; ++i) a.f[i] *= b.f[i];
        return a;
    }
    static inline V add(V a, V b) {
        for (int i = 0; i < 4; ++i) a.f[i] += b.f[i];
        return a;
    }
    // A NaN in a stays, a NaN in b is dropped: max(NaN, 1) is NaN, max(1, NaN) is 1.
    static inline V max(V a, V b) {
        for (int i = 0; i < 4; ++i) a.f[i] = a.f[i] < b.f[i] ? b.f[i] : a.f[i];
        return a;
    }
};

struct PortableLanes {
    using Wide = Lanes4;
    using Narrow = Lanes4;
};

}  // namespace

const CaptureNetworkVariant kCaptureNetworkPortable = {"portable",
                                                       capture_kernel::runNetworkStep<PortableLanes>};

}  // namespace gnasher
