// The committed sound tables are exactly what the committed generator writes.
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

TEST(GeneratedTables, MatchTheGenerator) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 here";
    const std::string source = GNASHER_SOURCE_DIR;
    const std::string fresh = std::string(GNASHER_BINARY_DIR) + "/FactorySounds.generated.inc";
    const std::string command = "python3 " + source + "/tools/sounds/generate_sounds.py --out " + fresh;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(readFile(fresh) == readFile(source + "/sounds/FactorySounds.inc"))
        << "sounds/FactorySounds.inc is stale: run tools/sounds/generate_sounds.py";
}

}  // namespace
