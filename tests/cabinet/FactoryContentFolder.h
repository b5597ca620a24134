#pragma once
// A plug-in folder for this test program with the factory responses in its
// Content/CabIR, given through QOR_PLUGIN_FOLDER before any test runs: the
// plug-in folder is resolved once per process (in this program and in the
// plug-in file it loads), so every test here sees the same folder.
#include "WavTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace gnasher::cabtest {

class FactoryContentFolder : public ::testing::Environment {
public:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(folder.path / "Content" / "CabIR");
        for (const auto& entry : fs::directory_iterator(fs::path(GNASHER_SOURCE_DIR) / "content" / "CabIR"))
            fs::copy_file(entry.path(), folder.path / "Content" / "CabIR" / entry.path().filename());
        setenv("QOR_PLUGIN_FOLDER", folder.path.c_str(), 1);
    }
    testwav::TempFolder folder{"gnasher-plugin-folder"};
};

}  // namespace gnasher::cabtest
