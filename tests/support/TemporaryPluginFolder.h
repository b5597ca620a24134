#pragma once
// A temporary plug-in folder with an empty Content/Captures, named by
// QOR_PLUGIN_FOLDER. The process resolves its plug-in folder once, when first
// used, so the folder is made before main.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace gnasher::testing {

struct TemporaryPluginFolder {
    std::string path;

    // The folder is /tmp/<prefix>-XXXXXX; the process stops when it cannot be made.
    explicit TemporaryPluginFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        std::filesystem::create_directories(path + "/Content/Captures");
        setenv("QOR_PLUGIN_FOLDER", path.c_str(), 1);
    }
    ~TemporaryPluginFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryPluginFolder(const TemporaryPluginFolder&) = delete;
    TemporaryPluginFolder& operator=(const TemporaryPluginFolder&) = delete;
};

}  // namespace gnasher::testing
