// The committed sound tables are exactly what the committed generator writes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/GeneratedFiles.h"

namespace {

using namespace gnasher::testing;

TEST(GeneratedTables, MatchTheGenerator) {
    if (!havePython()) GTEST_SKIP() << "no python3 here";
    const std::string script = "tools/sounds/generate_sounds.py";
    const std::string fresh = std::string(GNASHER_BINARY_DIR) + "/FactorySounds.generated.inc";
    ASSERT_NO_FATAL_FAILURE(runGenerator(script, fresh));
    expectNotStale(fresh, "sounds/FactorySounds.inc", script);
}

}  // namespace
