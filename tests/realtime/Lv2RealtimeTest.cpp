// The LV2 edition's run allocates nothing and takes no lock: thousands of
// blocks of every size through the LV2 file's descriptor, with control port
// changes, page and sound changes, factory presets and restored states
// between them (host work, not counted), each run counted.
#ifdef GNASHER_LV2_BUNDLE
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "AllocationHooks.h"
#include "LockHooks.h"
#include "framework/lv2/Lv2Ports.h"
#include "host/Lv2Instance.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"
#include "tests/support/StereoBlock.h"

namespace gnasher::realtime {
namespace {

Lv2Instance::Property intProperty(Lv2Instance& lv2, int32_t value) {
    Lv2Instance::Property p;
    p.type = lv2.map("http://lv2plug.in/ns/ext/atom#Int");
    p.value.resize(4);
    std::memcpy(p.value.data(), &value, 4);
    return p;
}

TEST(Lv2Realtime, RunOfTheLv2FileAllocatesNothingAndTakesNoLock) {
    const std::string bundle = GNASHER_LV2_BUNDLE;
    Lv2Instance lv2(48000.0, 256);
    ASSERT_TRUE(lv2.open(bundle + "/gnasher-lv2.so", bundle, GNASHER_LV2_URI, {0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}))
        << lv2.lastError();
    lv2.activate();
    const LV2_URID presetKey = lv2.map(qor::lv2::factoryPresetKey(GNASHER_LV2_URI).c_str());
    // The hooks see allocations inside the file: a state save allocates.
    EXPECT_GT(countAllocations([&] { lv2.saveState(); }), 0u);
    const auto saved = lv2.saveState();
    {
        // ... and the locks taken inside it: instantiate notes the bundle's
        // folder under a lock.
        Lv2Instance probe(48000.0, 256);
        beginCountingLocks();
        const bool opened = probe.open(bundle + "/gnasher-lv2.so", bundle, GNASHER_LV2_URI, {0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        EXPECT_GT(endCountingLocks(), 0u);
        EXPECT_TRUE(opened);
    }

    constexpr int kMax = 4096;
    std::vector<float> inL(kMax), inR(kMax), outL(kMax), outR(kMax);
    const std::vector<float> pluck = testing::pluckedString(48000.0f, 1.0f, 110.0f, 0.6f, 0.2f);
    std::mt19937 rng(5);
    size_t position = 0;
    uint64_t allocations = 0, locks = 0;
    const int blocks = testing::lighterUnderEmulator(2000, 3);
    for (int i = 0; i < blocks; ++i) {
        const int frames = i % 151 == 0 ? kMax : 1 + static_cast<int>(rng() % 900);
        position = testing::feedLooped(pluck, position, frames, 0.5f, inL, inR, 777);
        if (i % 9 == 0) lv2.setControl(2 + rng() % 5, static_cast<float>(rng() % 1000) / 999.0f);
        if (i % 53 == 0) lv2.setControl(1, static_cast<float>(rng() % 13));
        if (i % 97 == 0) lv2.restoreState({{presetKey, intProperty(lv2, 77 + static_cast<int32_t>(i % 60))}});
        if (i % 307 == 0) lv2.restoreState(saved);
        beginCountingLocks();
        allocations += countAllocations([&] {
            lv2.run(inL.data(), inR.data(), outL.data(), outR.data(), static_cast<uint32_t>(frames));
        });
        locks += endCountingLocks();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
}

}  // namespace
}  // namespace gnasher::realtime
#endif
