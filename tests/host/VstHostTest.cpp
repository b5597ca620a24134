// The host library on files that are not what a host hopes for: a missing
// file, no entry, the older entry name, a record without the magic or no
// record at all; and its own bookkeeping across open and close.
#include <gtest/gtest.h>

#include "host/VstHost.h"

namespace {

using gnasher::VstHost;

TEST(VstHost, FilesWithoutAUsableEffectAreRefusedWithAReason) {
    struct Case {
        const char* what;
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"missing file", "/nonexistent/plugin.so", "cannot load"},
        {"no entry", FIXTURE_NO_ENTRY, "exports neither VSTPluginMain nor main"},
        {"bad magic", FIXTURE_BAD_MAGIC, "malformed effect record"},
        {"no record", FIXTURE_NO_RECORD, "returned no effect"},
    };
    for (const Case& c : cases) {
        VstHost host;
        EXPECT_FALSE(host.open(c.path)) << c.what;
        EXPECT_FALSE(host.isOpen()) << c.what;
        EXPECT_EQ(host.effect(), nullptr) << c.what;
        EXPECT_NE(host.lastError().find(c.reason), std::string::npos) << c.what << ": " << host.lastError();
        EXPECT_EQ(host.effectName(), "") << c.what;
        EXPECT_EQ(host.getParameter(0), 0.0f) << c.what;
    }
}

TEST(VstHost, FallsBackToTheOlderEntryName) {
    VstHost host;
    ASSERT_TRUE(host.open(FIXTURE_LEGACY_MAIN)) << host.lastError();
    EXPECT_EQ(host.effectName(), "Legacy fixture");
    EXPECT_EQ(host.versionRequestCount(), 1);
    EXPECT_EQ(host.nullEffectCallCount(), 1);
    std::vector<std::vector<float>> outputs;
    host.process({}, outputs, 32);  // no audio entry: nothing is called
    host.setParameter(0, 0.5f);     // no parameter entries either
    EXPECT_EQ(host.getParameter(0), 0.0f);
}

TEST(VstHost, OpeningAgainClosesTheFirstPluginAndEachHostHearsOnlyItsOwn) {
    VstHost first, second;
    ASSERT_TRUE(first.open(GNASHER_PLUGIN_PATH)) << first.lastError();
    ASSERT_TRUE(second.open(GNASHER_PLUGIN_PATH)) << second.lastError();
    first.setParameter(1, 0.5f);  // a page change asks for one display refresh
    EXPECT_EQ(first.displayUpdateCount(), 1);
    EXPECT_EQ(second.displayUpdateCount(), 0);
    ASSERT_TRUE(first.open(GNASHER_PLUGIN_PATH));
    EXPECT_EQ(first.getParameter(1), 0.0f) << "a fresh instance";
    first.close();
    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(second.effectName(), "Purrvex Gnash");
}

}  // namespace
