// The plug-in file resolves its folder once per process, so the folder is
// named before main: a plug-in folder whose "Content" is the source tree's
// content, with the factory captures and cabinet responses.
#include <cstdlib>
#include <filesystem>

namespace {

struct FactoryContent {
    FactoryContent() {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(GNASHER_BINARY_DIR) / "plugin-tuning-plugin";
        fs::create_directories(folder);
        const fs::path content = folder / "Content";
        std::error_code ignored;
        fs::remove(content, ignored);
        fs::create_directory_symlink(fs::path(GNASHER_SOURCE_DIR) / "content", content, ignored);
        setenv("QOR_PLUGIN_FOLDER", folder.c_str(), 1);
    }
};
FactoryContent factoryContent;

}  // namespace
