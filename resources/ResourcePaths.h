#pragma once
// Where the plug-in finds its resources: the plug-in folder, its "Content"
// folder and the paths of resource files; and the one warning printer.
#include <string>

namespace gnasher {

const std::string& pluginFolder();
std::string contentFolder();
std::string resourcePath(const std::string& relative);
std::string ownLibraryPath();

std::string normalizeFolderPath(const std::string& path);
std::string parentFolder(const std::string& path);
std::string lastComponent(const std::string& path);

// "[plugin] " + the formatted message + a line feed on standard error.
void pluginWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gnasher
