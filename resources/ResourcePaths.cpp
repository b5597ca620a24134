/*
 * Works out once per process which folder the plug-in lives in, then builds content and resource
 * paths from it. The sources are tried in order: a non-empty QOR_PLUGIN_FOLDER, a folder given by
 * the host, then a search upwards from the library's own file, found through /proc/self/maps or,
 * failing that, the dynamic loader. A host must give its folder before the first pluginFolder
 * call, because that call fixes the answer.
 */
#include "resources/ResourcePaths.h"

#include "resources/RegularFile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gnasher {

namespace {

void slashesForward(std::string& s) {
    for (char& c : s)
        if (c == '\\') c = '/';
}

// Any function of this library serves as the address to look up.
std::uintptr_t probeAddress() { return reinterpret_cast<std::uintptr_t>(&ownLibraryPath); }

std::string libraryPathFromMaps(std::uintptr_t probe) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return {};
    std::string path;
    char line[4608];
    while (std::fgets(line, sizeof line, maps))
        if (mapsLinePath(line, probe, path)) break;
    std::fclose(maps);
    return path;
}

std::string libraryPathFromLoader(std::uintptr_t probe) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(probe), &info) == 0 || !info.dli_fname) return {};
    char cwd[4096];
    // dladdr can report a relative name, so it is joined to the working directory; a failed getcwd
    // gives null and leaves the name as it is.
    return absoluteLibraryName(info.dli_fname, getcwd(cwd, sizeof cwd));
}

}  // namespace

std::string normalizeFolderPath(const std::string& path) {
    std::string s = path;
    slashesForward(s);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Expects forward slashes. "/a/b" gives "/a", "/a" gives "/", "/" gives itself and a name without
// a slash gives an empty string; the upward search stops on the last two.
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

bool mapsLinePath(const char* line, std::uintptr_t probe, std::string& path) {
    unsigned long long start = 0, end = 0;
    char permissions[8] = {};
    int pathStart = 0;
    // The starred fields (offset, device, inode) are skipped and not counted, so a full match
    // converts 3. The blank before %n moves past the padding; pathStart stays 0 when the line ends
    // before the inode.
    const int converted =
        std::sscanf(line, "%llx-%llx %7s %*s %*s %*s %n", &start, &end, permissions, &pathStart);
    if (converted < 3 || pathStart <= 0) return false;
    if (!(start <= probe && probe < end)) return false;
    path.assign(line + pathStart);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    static const std::string deleted = " (deleted)";
    // Only a suffix is removed: "/p/x.so (deleted)" becomes "/p/x.so", while the same text inside
    // a folder name stays.
    const auto p = path.rfind(deleted);
    if (p != std::string::npos && p + deleted.size() == path.size()) path.erase(p);
    return true;
}

std::string absoluteLibraryName(const std::string& name, const char* cwd) {
    if (!name.empty() && name.front() != '/' && cwd) return std::string(cwd) + "/" + name;
    return name;
}

std::string ownLibraryPath() {
    const std::uintptr_t probe = probeAddress();
    std::string path = libraryPathFromMaps(probe);
    if (!path.empty()) return path;
    return libraryPathFromLoader(probe);
}

std::string resolvePluginFolderFrom(const char* envValue, const std::string& libraryPath,
                                    const FileExists& fileExists) {
    if (envValue && *envValue) return normalizeFolderPath(envValue);
    const std::string library = normalizeFolderPath(libraryPath);
    if (library.empty()) return {};
    const std::string folder = parentFolder(library);

    const std::string bundle = parentFolder(folder);
    // A library in X/Contents/MacOS resolves to X/Contents/Resources without a plugin.json probe.
    if (lastComponent(folder) == "MacOS" && lastComponent(bundle) == "Contents")
        return bundle + "/Resources";

    std::string candidate = folder;
    // Probes the library's folder and at most three above it: for /p/a/VST/x.so these are
    // /p/a/VST, /p/a, /p and /.
    for (int level = 0; level < 4; ++level) {
        if (candidate.empty()) break;
        if (fileExists(candidate + "/plugin.json")) return candidate;
        const std::string parent = parentFolder(candidate);
        if (parent == candidate) break;
        candidate = parent;
    }
    // With no plugin.json found, the library's own folder is the answer, or the one above it when
    // that folder is named VST.
    return lastComponent(folder) == "VST" ? parentFolder(folder) : folder;
}

namespace {
std::mutex hostGivenMutex;
// Made on first use, not by the library's static initialisers: a host may load
// the file again on one thread while another thread's instance still runs it.
std::string& hostGivenFolder() {
    // Callers hold hostGivenMutex for as long as they use the returned reference.
    static std::string folder;
    return folder;
}
}  // namespace

void setHostGivenPluginFolder(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(hostGivenMutex);
    // An empty folder does not count as the first one given: a later non-empty one is still taken.
    if (hostGivenFolder().empty()) hostGivenFolder() = normalizeFolderPath(folder);
}

std::string resolvePluginFolder() {
    const char* env = std::getenv("QOR_PLUGIN_FOLDER");
    if (env == nullptr || *env == '\0') {
        const std::lock_guard<std::mutex> lock(hostGivenMutex);
        // The returned copy is made before the lock is released.
        if (!hostGivenFolder().empty()) return hostGivenFolder();
    }
    // The anchor counts when it is a regular file that opens for reading: a
    // FIFO of that name would otherwise stall the search in its open.
    return resolvePluginFolderFrom(std::getenv("QOR_PLUGIN_FOLDER"), ownLibraryPath(),
                                   isReadableRegularFile);
}

const std::string& pluginFolder() {
    static const std::string folder = resolvePluginFolder();
    return folder;
}

std::string contentFolder() {
    const std::string& folder = pluginFolder();
    // An unknown plug-in folder leaves a path relative to the working directory.
    return folder.empty() ? std::string("Content") : folder + "/Content";
}

std::string resourcePath(const std::string& relative) {
    std::string name = relative;
    slashesForward(name);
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
