/*
 * Keeps one temporary plug-in folder for the whole test program and writes or removes files under
 * its Content directory. The folder is created during static initialisation, ahead of any test
 * that uses these helpers.
 */
#include "CaptureTestSupport.h"
#include "tests/support/TemporaryPluginFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace gnasher::testing_support {

namespace {

// Made before main so that the plug-in folder, resolved once per process, is
// this temporary folder.
testing::TemporaryPluginFolder& folder() {
    static testing::TemporaryPluginFolder instance("gnasher-capture-test");
    return instance;
}

// The comma expression calls folder() for its effect and then yields true; the value itself is not
// used.
[[maybe_unused]] const bool madeEarly = (folder(), true);

}  // namespace

const std::string& testPluginFolder() { return folder().path; }

void writeContentFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    const std::string path = testPluginFolder() + "/Content/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed assertion returns from this helper but not from the calling test.
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

void removeContentFile(const std::string& relative) {
    std::filesystem::remove(testPluginFolder() + "/Content/" + relative);
}

}  // namespace gnasher::testing_support
