#pragma once
// Where the plug-in finds its resources: the plug-in folder, its "Content"
// folder and the paths of resource files; and the one warning printer.
#include <cstdint>
#include <functional>
#include <string>

namespace gnasher {

// The plug-in folder of this process: resolved on first use, then fixed.
const std::string& pluginFolder();
std::string contentFolder();
std::string resourcePath(const std::string& relative);
std::string ownLibraryPath();

std::string normalizeFolderPath(const std::string& path);
std::string parentFolder(const std::string& path);
std::string lastComponent(const std::string& path);

// "[plugin] " + the formatted message + a line feed on standard error.
void pluginWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The pieces of the folder rules, apart from the process-wide cache and the
// real environment so that each rule can be checked on its own.
using FileExists = std::function<bool(const std::string& path)>;

// envValue is the value of QOR_PLUGIN_FOLDER (null when unset); libraryPath
// the library file as found; fileExists answers the "plugin.json" probes.
std::string resolvePluginFolderFrom(const char* envValue, const std::string& libraryPath,
                                    const FileExists& fileExists);
std::string resolvePluginFolder();
// A format whose host names the plug-in's folder (an LV2 bundle) passes it
// here before the folder is first used; QOR_PLUGIN_FOLDER still comes first.
// The first folder given holds for the process.
void setHostGivenPluginFolder(const std::string& folder);

// One line of /proc/self/maps: true when its mapping holds the probe address,
// and then path is the mapped file (possibly empty).
bool mapsLinePath(const char* line, std::uintptr_t probe, std::string& path);

// A loader-given file name made absolute against the working directory
// (cwd null when it cannot be read).
std::string absoluteLibraryName(const std::string& name, const char* cwd);

}  // namespace gnasher
