// A host that scans plug-ins loads and unloads the file many times: the file
// must give back what it took, including the C++ runtime linked into it.
#include <gtest/gtest.h>
#include <malloc.h>

#include "host/VstHost.h"

namespace {

size_t heapInUse() { return mallinfo2().uordblks; }

TEST(PluginUnload, LoadingAndUnloadingTheFileKeepsNoMemory) {
    {
        gnasher::VstHost warmUp;  // the host library's own first-use allocations
        ASSERT_TRUE(warmUp.open(GNASHER_PLUGIN_PATH)) << warmUp.lastError();
    }
    const size_t before = heapInUse();
    constexpr int kCycles = 20;
    for (int i = 0; i < kCycles; ++i) {
        gnasher::VstHost host;
        ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
        host.close();
    }
    const size_t after = heapInUse();
    // The runtime's emergency exception pool alone is about 71 KB a load.
    EXPECT_LT(after, before + 16 * 1024) << "grew by " << (after - before) << " bytes over " << kCycles << " loads";
}

}  // namespace
