#include "resources/ResourcePaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gnasher {
namespace {

TEST(PathHelpers, NormalizeParentAndLastComponent) {
    struct Case { const char* in; const char* normalized; const char* parent; const char* last; };
    const Case cases[] = {
        {"C:\\Plugins\\Amp\\\\", "C:/Plugins/Amp", "C:/Plugins", "Amp"},
        {"/", "/", "/", ""},
        {"//", "/", "/", ""},
        {"/usr", "/usr", "/", "usr"},
        {"amp.so", "amp.so", "", "amp.so"},
        {"", "", "", ""},
        {"/a/B/c.so", "/a/B/c.so", "/a/B", "c.so"},
        {"/a/B/", "/a/B", "/a", "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeFolderPath(c.in), c.normalized) << c.in;
        EXPECT_EQ(parentFolder(normalizeFolderPath(c.in)), c.parent) << c.in;
        EXPECT_EQ(lastComponent(normalizeFolderPath(c.in)), c.last) << c.in;
    }
}

// The folder rules, with a fake file system that records every probe.
struct FolderCase {
    const char* name;
    const char* env;
    const char* library;
    std::set<std::string> anchors;
    const char* expected;
    std::vector<std::string> probes;
};

TEST(PluginFolderRules, Table) {
    const FolderCase cases[] = {
        {"windows-style variable", "C:\\Users\\me\\Amp\\\\", "/x/amp.so", {}, "C:/Users/me/Amp", {}},
        {"variable is a single slash", "/", "/x/amp.so", {}, "/", {}},
        {"empty variable is unset", "", "/media/card/Plugins/Amp/amp.so",
         {"/media/card/Plugins/Amp/plugin.json"}, "/media/card/Plugins/Amp",
         {"/media/card/Plugins/Amp/plugin.json"}},
        {"anchor four levels up", nullptr, "/opt/one/two/three/lib.so", {"/opt/plugin.json"}, "/opt",
         {"/opt/one/two/three/plugin.json", "/opt/one/two/plugin.json", "/opt/one/plugin.json",
          "/opt/plugin.json"}},
        {"anchor five levels up is not found", nullptr, "/opt/one/two/three/lib.so", {"//plugin.json"},
         "/opt/one/two/three",
         {"/opt/one/two/three/plugin.json", "/opt/one/two/plugin.json", "/opt/one/plugin.json",
          "/opt/plugin.json"}},
        {"bundle layout", nullptr, "/x/Amp.vst/Contents/MacOS/amp", {"/x/Amp.vst/Contents/MacOS/plugin.json"},
         "/x/Amp.vst/Contents/Resources", {}},
        {"folder named VST", nullptr, "/usr/lib/VST/amp.so", {}, "/usr/lib",
         {"/usr/lib/VST/plugin.json", "/usr/lib/plugin.json", "/usr/plugin.json", "//plugin.json"}},
        {"folder named vst keeps its case", nullptr, "/usr/lib/vst/amp.so", {}, "/usr/lib/vst",
         {"/usr/lib/vst/plugin.json", "/usr/lib/plugin.json", "/usr/plugin.json", "//plugin.json"}},
        {"search stops at the root", nullptr, "/amp.so", {}, "/", {"//plugin.json"}},
        {"backslashes in the library path", nullptr, "\\opt\\Amp\\amp.so", {"/opt/Amp/plugin.json"},
         "/opt/Amp", {"/opt/Amp/plugin.json"}},
        {"bare library name", nullptr, "amp.so", {}, "", {}},
        {"no library path", nullptr, "", {}, "", {}},
    };
    for (const FolderCase& c : cases) {
        std::vector<std::string> probes;
        const auto exists = [&](const std::string& path) {
            probes.push_back(path);
            return c.anchors.count(path) > 0;
        };
        EXPECT_EQ(resolvePluginFolderFrom(c.env, c.library, exists), c.expected) << c.name;
        EXPECT_EQ(probes, c.probes) << c.name;
    }
}

TEST(MapsLine, PathOfTheMappingThatHoldsTheProbe) {
    struct Case { const char* line; std::uintptr_t probe; bool match; const char* path; };
    const Case cases[] = {
        {"7f00-7fff r-xp 00001000 08:01 1234    /opt/amp.so\n", 0x7f00, true, "/opt/amp.so"},
        {"7f00-7fff r-xp 00001000 08:01 1234    /opt/amp.so\n", 0x7ffe, true, "/opt/amp.so"},
        {"7f00-7fff r-xp 00001000 08:01 1234    /opt/amp.so\n", 0x7fff, false, ""},
        {"7f00-7fff r-xp 00001000 08:01 1234    /opt/amp.so\n", 0x7eff, false, ""},
        {"7f00-7fff r-xp 00001000 08:01 1234    /opt/my amp.so\r\n\r\n", 0x7f10, true, "/opt/my amp.so"},
        {"7f00-7fff r-xp 00001000 08:01 1234    /opt/amp.so (deleted)\n", 0x7f10, true, "/opt/amp.so"},
        {"7f00-7fff r-xp 00001000 08:01 1234    /opt/a (deleted)/amp.so\n", 0x7f10, true,
         "/opt/a (deleted)/amp.so"},
        {"7f00-7fff rw-p 00000000 00:00 0 \n", 0x7f10, true, ""},
        {"garbage\n", 0x7f10, false, ""},
        {"7f00-7fff\n", 0x7f10, false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(mapsLinePath(c.line, c.probe, path), c.match) << c.line;
        if (c.match) {
            EXPECT_EQ(path, c.path) << c.line;
        }
    }
}

TEST(LoaderName, RelativeNamesJoinTheWorkingDirectory) {
    EXPECT_EQ(absoluteLibraryName("amp.so", "/home/me"), "/home/me/amp.so");
    EXPECT_EQ(absoluteLibraryName("amp.so", nullptr), "amp.so");
    EXPECT_EQ(absoluteLibraryName("/opt/amp.so", "/home/me"), "/opt/amp.so");
    EXPECT_EQ(absoluteLibraryName("", "/home/me"), "");
}

TEST(OwnLibrary, IsTheFileThatHoldsThisCode) {
    // The core library is linked statically into this test program.
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(ownLibraryPath(), exe);
}

TEST(PluginFolderCache, OneValueForAllThreads) {
    const std::string* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& s : seen) threads.emplace_back([&s] { s = &pluginFolder(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, &pluginFolder());
    EXPECT_EQ(pluginFolder(), resolvePluginFolder());
}

TEST(ResourcePath, CleansTheRelativeName) {
    const std::string content = contentFolder();
    EXPECT_EQ(contentFolder(), pluginFolder().empty() ? "Content" : pluginFolder() + "/Content");
    EXPECT_EQ(resourcePath("\\Captures\\x.a2cap"), content + "/Captures/x.a2cap");
    EXPECT_EQ(resourcePath("//Captures/x.a2cap/"), content + "/Captures/x.a2cap");
    EXPECT_EQ(resourcePath("Captures//x.a2cap"), content + "/Captures//x.a2cap");
    EXPECT_EQ(resourcePath(""), content + "/");
    EXPECT_EQ(resourcePath("/"), content + "/");
}

TEST(Warning, PrefixMessageAndLineEnd) {
    testing::internal::CaptureStderr();
    pluginWarning("Gnasher: %s %d", "value", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[plugin] Gnasher: value 7\n");
}

}  // namespace
}  // namespace gnasher
