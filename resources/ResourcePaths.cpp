// Interim: the environment variable or the working directory's "Content".
// The full rules (library location, bundle layout, anchor search) replace this.
#include "resources/ResourcePaths.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace gnasher {

std::string normalizeFolderPath(const std::string& path) {
    std::string s = path;
    for (char& c : s)
        if (c == '\\') c = '/';
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string parentFolder(const std::string& path) {
    const auto p = path.rfind('/');
    if (p == std::string::npos) return {};
    if (p == 0) return "/";
    return path.substr(0, p);
}

std::string lastComponent(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ownLibraryPath() { return {}; }

const std::string& pluginFolder() {
    static const std::string folder = [] {
        const char* value = std::getenv("QOR_PLUGIN_FOLDER");
        return value && *value ? normalizeFolderPath(value) : std::string();
    }();
    return folder;
}

std::string contentFolder() {
    const std::string& folder = pluginFolder();
    return folder.empty() ? std::string("Content") : folder + "/Content";
}

std::string resourcePath(const std::string& relative) {
    std::string name = relative;
    for (char& c : name)
        if (c == '\\') c = '/';
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    while (!name.empty() && name.front() == '/') name.erase(name.begin());
    return contentFolder() + "/" + name;
}

void pluginWarning(const char* format, ...) {
    std::fputs("[plugin] ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputs("\n", stderr);
}

}  // namespace gnasher
