// The committed LV2 presets are exactly what their generator writes from the
// sound grid.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/GeneratedFiles.h"

namespace {

using namespace gnasher::testing;

// One generator run writes a folder with both preset files, and each is compared with its
// committed copy; a failed run ends the test before old output can be compared.
TEST(GeneratedLv2Presets, MatchTheGenerator) {
    if (!havePython()) GTEST_SKIP() << "no python3 here";
    const std::string script = "tools/sounds/lv2_presets.py";
    const std::string fresh = std::string(GNASHER_BINARY_DIR) + "/lv2-presets.generated";
    ASSERT_NO_FATAL_FAILURE(runGenerator(script, fresh));
    for (const char* name : {"presets.ttl", "manifest-presets.ttl"}) {
        const std::string committed = std::string("sounds/lv2/") + name;
        // An empty committed file is reported by name here.
        EXPECT_FALSE(readWholeFile(std::string(GNASHER_SOURCE_DIR) + "/" + committed).empty()) << name;
        expectNotStale(fresh + "/" + name, committed, script);
    }
}

}  // namespace
