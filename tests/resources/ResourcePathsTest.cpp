/*
 * Checks how the library finds its own file, the plug-in's folder and the content files inside it,
 * and how it opens and reads such files. The path rules are tried on tables of made-up inputs: a
 * mapping line or loader name gives the library's path, that path or an environment variable gives
 * the folder, and a relative name is joined to the content folder. The later tests ask the running
 * process for its real paths and compare the cached folder with a fresh lookup. The file tests
 * work on real files in /tmp, among them pipes, devices and files with holes.
 */
#include "resources/ResourcePaths.h"

#include "resources/RegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gnasher {
namespace {

// Parent and last component are taken from the normalized path, as they expect forward slashes and
// no slash at the end. The root keeps its single slash and has no last component, while a bare
// file name has an empty parent.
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
    // Null stands for a variable that is not set; an empty one must be treated the same way.
    const char* env;
    const char* library;
    // The files that exist in the fake file system.
    std::set<std::string> anchors;
    const char* expected;
    // The paths that must be asked for, in this order. An empty list means that the answer comes
    // without a look at the disk.
    std::vector<std::string> probes;
};

TEST(PluginFolderRules, Table) {
    // A non-empty variable wins, and a bundle path leads to its Resources, both without a probe.
    // Otherwise plugin.json is looked for in the library's folder and up to three folders above
    // it, ending at the root. If none has it, the library's own folder is the answer, or its
    // parent when the folder is called VST in capitals. The double slash in //plugin.json is the
    // root joined with another slash.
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
        // Comparing the whole list pins the order and the number of the probes, not only the
        // folder found.
        EXPECT_EQ(probes, c.probes) << c.name;
    }
}

TEST(MapsLine, PathOfTheMappingThatHoldsTheProbe) {
    // `path` counts only where `match` is true.
    struct Case { const char* line; std::uintptr_t probe; bool match; const char* path; };
    // The end address is not part of the mapping: 0x7ffe lies inside 7f00-7fff and 0x7fff does
    // not. Spaces belong to the path, line ends do not, and " (deleted)" is cut only at the very
    // end. A mapping without a file matches with an empty path, but a line that stops after the
    // addresses does not match at all.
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

// Without a known working directory a relative name stays as it is, and an empty name stays empty
// instead of turning into the directory itself.
TEST(LoaderName, RelativeNamesJoinTheWorkingDirectory) {
    EXPECT_EQ(absoluteLibraryName("amp.so", "/home/me"), "/home/me/amp.so");
    EXPECT_EQ(absoluteLibraryName("amp.so", nullptr), "amp.so");
    EXPECT_EQ(absoluteLibraryName("/opt/amp.so", "/home/me"), "/opt/amp.so");
    EXPECT_EQ(absoluteLibraryName("", "/home/me"), "");
}

TEST(OwnLibrary, IsTheFileThatHoldsThisCode) {
    // The core library is linked statically into this test program.
    char exe[PATH_MAX] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back provide it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(ownLibraryPath(), exe);
}

TEST(PluginFolderCache, OneValueForAllThreads) {
    const std::string* seen[4] = {};
    std::vector<std::thread> threads;
    // `s` is a reference to an array element, so the capture stays valid after the loop step, and
    // each thread writes to a slot of its own.
    for (auto& s : seen) threads.emplace_back([&s] { s = &pluginFolder(); });
    for (auto& t : threads) t.join();
    // Compares addresses, not texts: all the threads must have been given the same object.
    for (auto* s : seen) EXPECT_EQ(s, &pluginFolder());
    EXPECT_EQ(pluginFolder(), resolvePluginFolder());
}

TEST(ResourcePath, CleansTheRelativeName) {
    const std::string content = contentFolder();
    // Without a plug-in folder the path must stay relative; a plain join would give /Content at
    // the root.
    EXPECT_EQ(contentFolder(), pluginFolder().empty() ? "Content" : pluginFolder() + "/Content");
    EXPECT_EQ(resourcePath("\\Captures\\x.a2cap"), content + "/Captures/x.a2cap");
    EXPECT_EQ(resourcePath("//Captures/x.a2cap/"), content + "/Captures/x.a2cap");
    // Only slashes at the two ends are removed; a double one inside stays.
    EXPECT_EQ(resourcePath("Captures//x.a2cap"), content + "/Captures//x.a2cap");
    // An empty name, or one of slashes only, gives the content folder with a slash at its end.
    EXPECT_EQ(resourcePath(""), content + "/");
    EXPECT_EQ(resourcePath("/"), content + "/");
}

TEST(Warning, PrefixMessageAndLineEnd) {
    testing::internal::CaptureStderr();
    // The prefix and the line end are added by the function, so callers pass neither.
    pluginWarning("Gnasher: %s %d", "value", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[plugin] Gnasher: value 7\n");
}

// What may lie where a content file or the "plugin.json" anchor is expected.
// Only a readable regular file opens; a FIFO without a writer and a device
// are refused at once (an open that waited, or a read of /dev/zero, would
// never end), and the refusal is the answer a missing file gives.
TEST(RegularFile, OnlyReadableRegularFilesOpenAndNothingWaits) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/gnasher-regular-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool opens;
        std::uint64_t size;
    };
    // `make` puts the object at the given path, and `size` is compared only for files that open.
    // The last case depends on the user, since root may read a file whatever its mode bits say.
    const Case cases[] = {
        {"regular file", [](const fs::path& p) {
             const int fd = creat(p.c_str(), 0644);
             ASSERT_EQ(write(fd, "seven b", 7), 7);
             close(fd);
         }, true, 7},
        {"empty regular file", [](const fs::path& p) { close(creat(p.c_str(), 0644)); }, true, 0},
        {"symlink to a regular file", [&](const fs::path& p) {
             close(creat((folder / "target").c_str(), 0644));
             fs::create_symlink(folder / "target", p);
         }, true, 0},
        {"missing", [](const fs::path&) {}, false, 0},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, false, 0},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false, 0},
        {"symlink to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false, 0},
        {"symlink to /dev/urandom", [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }, false, 0},
        {"symlink to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, false, 0},
        {"dangling symlink", [&](const fs::path& p) { fs::create_symlink(folder / "none", p); }, false, 0},
        {"unreadable file", [](const fs::path& p) { close(creat(p.c_str(), 0)); }, geteuid() == 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, so that none meets what an earlier one left.
        const fs::path path = folder / ("case" + std::to_string(index++));
        c.make(path);
        const auto start = std::chrono::steady_clock::now();
        const RegularFile file(path.string());
        EXPECT_EQ(file.isOpen(), c.opens);
        EXPECT_EQ(isReadableRegularFile(path.string()), c.opens);
        // The time covers both ways of asking, the RegularFile object and isReadableRegularFile.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
        if (c.opens) {
            EXPECT_EQ(file.size, c.size);
        }
    }
    // With an error code the clean-up does not throw when something cannot be removed.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST(RegularFile, ReadsExactlyTheBytesAskedForOrFails) {
    char name[] = "/tmp/gnasher-regular-read-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(write(fd, bytes, sizeof bytes), 10);
    close(fd);
    const RegularFile file(name);
    ASSERT_TRUE(file.isOpen());
    unsigned char got[10] = {};
    // Offset 3 and 7 bytes end exactly at byte 10, the last read that fits.
    EXPECT_TRUE(readFileAt(file, 3, got, 7));
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[6], 9);
    // Reading nothing at the very end succeeds, although no byte is left there.
    EXPECT_TRUE(readFileAt(file, 10, got, 0));
    EXPECT_FALSE(readFileAt(file, 4, got, 7));   // one byte beyond the end
    EXPECT_FALSE(readFileAt(file, 11, got, 1));
    // A RegularFile made without a path is not open, and reading from it fails like any other
    // read.
    EXPECT_FALSE(readFileAt(RegularFile(), 0, got, 1));
    unlink(name);
}

// A hole reads as zeros: nextDataAt may step over it, never over data.
TEST(RegularFile, NextDataNeverPassesData) {
    char name[] = "/tmp/gnasher-regular-hole-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::uint64_t mib = 1 << 20;
    // Writing one byte at 4 MiB into an empty file leaves a hole before it, and growing the file
    // to 8 MiB leaves another one behind it.
    ASSERT_EQ(pwrite(fd, "x", 1, static_cast<off_t>(4 * mib)), 1);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(8 * mib)), 0);
    close(fd);
    const RegularFile file(name);
    ASSERT_TRUE(file.isOpen());
    // From the start, the middle and the last byte of the first hole, and from the data byte
    // itself, the answer must lie between the position asked and 4 MiB. A file system that reports
    // no holes may return the position unchanged.
    for (std::uint64_t at : {std::uint64_t{0}, mib, 4 * mib - 1, 4 * mib}) {
        const std::uint64_t next = nextDataAt(file, at);
        EXPECT_GE(next, at);
        EXPECT_LE(next, 4 * mib) << at;
    }
    // Behind the last data any answer up to the end of the file will do, and at the end the
    // position stays there.
    EXPECT_GE(nextDataAt(file, 4 * mib + 1), 4 * mib + 1);
    EXPECT_LE(nextDataAt(file, 4 * mib + 1), 8 * mib);
    EXPECT_EQ(nextDataAt(file, 8 * mib), 8 * mib);
    unlink(name);
}

}  // namespace
}  // namespace gnasher
