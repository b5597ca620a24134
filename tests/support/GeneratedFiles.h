#pragma once
// Staleness checks of committed generated files: the committed generator is run
// into the build folder and its output must equal the committed file byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace gnasher::testing {

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool havePython() { return std::system("python3 --version > /dev/null 2>&1") == 0; }

// Runs `python3 SCRIPT --out OUT`, SCRIPT relative to the source folder; a fatal
// failure when the generator fails.
inline void runGenerator(const std::string& script, const std::string& out) {
    const std::string command = "python3 " + std::string(GNASHER_SOURCE_DIR) + "/" + script + " --out " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The committed file COMMITTED (relative to the source folder) is what SCRIPT just wrote to FRESH.
inline void expectNotStale(const std::string& fresh, const std::string& committed, const std::string& script) {
    EXPECT_TRUE(readWholeFile(fresh) == readWholeFile(std::string(GNASHER_SOURCE_DIR) + "/" + committed))
        << committed << " is stale: run " << script;
}

}  // namespace gnasher::testing
