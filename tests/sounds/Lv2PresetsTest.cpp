// The committed LV2 presets are exactly what their generator writes from the
// sound grid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GeneratedLv2Presets, MatchTheGenerator) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 here";
    const std::string source = GNASHER_SOURCE_DIR;
    const std::string fresh = std::string(GNASHER_BINARY_DIR) + "/lv2-presets.generated";
    const std::string command = "python3 " + source + "/tools/sounds/lv2_presets.py --out " + fresh;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"presets.ttl", "manifest-presets.ttl"}) {
        const std::string committed = readFile(source + "/sounds/lv2/" + name);
        EXPECT_FALSE(committed.empty()) << name;
        EXPECT_TRUE(readFile(fresh + "/" + name) == committed)
            << "sounds/lv2/" << name << " is stale: run tools/sounds/lv2_presets.py";
    }
}

}  // namespace
