#pragma once
// A plug-in folder in the build tree whose "Content" is the source tree's
// content (the factory captures and cabinet responses), named through
// QOR_PLUGIN_FOLDER. The plug-in file resolves its folder once per process,
// so a test program calls this before main, from a static object.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace gnasher::testing {

inline void useSourceContentFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(GNASHER_BINARY_DIR) / name;
    fs::create_directories(folder);
    const fs::path content = folder / "Content";
    std::error_code ignored;
    fs::remove(content, ignored);
    fs::create_directory_symlink(fs::path(GNASHER_SOURCE_DIR) / "content", content, ignored);
    setenv("QOR_PLUGIN_FOLDER", folder.c_str(), 1);
}

}  // namespace gnasher::testing
