// The session report tool turns a session recorded through the engine into a
// picture and a summary.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/SignalEngine.h"
#include "tests/diagnostics/SessionReading.h"
#include "tests/support/PluckedString.h"
#include "tests/support/StereoBlock.h"

namespace gnasher {
namespace {

using namespace gnasher::testing;

// About 2.5 seconds of plucked notes played in real time through the engine,
// with two patch changes and a stalled host that catches up at once.
fs::path recordSession(const ScratchCard& scratch) {
    auto engine = std::make_unique<SignalEngine>();
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    prepareEngine(*engine, kBlock, kRate);
    HostControls controls;
    resetEngine(*engine, controls);
    engine->currentSettings[setting::HarmMix] = 0.6f;
    engine->currentSettings[setting::Drive] = 0.9f;
    publishSettings(*engine);
    engine->diagnostics.updateDiagnosticsAt(scratch.marker.string(), scratch.pluginFolder.string(),
                                            kBlock, kRate);
    const std::vector<float> pluck = pluckedString(static_cast<float>(kRate), 2.5f, 110.0f, 0.6f);
    std::vector<float> outL(kBlock), outR(kBlock);
    const auto start = std::chrono::steady_clock::now();
    size_t position = 0;
    for (int i = 0; position + kBlock <= pluck.size(); ++i, position += kBlock) {
        if (i == 80 || i == 150) {
            engine->currentSettings[setting::Drive] = i == 80 ? 0.3f : 1.0f;
            publishSettings(*engine);
        }
        StereoBlock s(pluck.data() + position, pluck.data() + position, outL.data(), outR.data(), kBlock, kRate);
        processEngine(*engine, s.block, controls);
        if (i < 120 || i > 125)  // a stalled host plays six blocks at once, the rest in time
            std::this_thread::sleep_until(start + std::chrono::microseconds(
                                                      static_cast<int64_t>((i + 1) * kBlock * 1e6 / kRate)));
    }
    engine.reset();
    const auto sessions = scratch.sessions();
    return sessions.size() == 1 ? sessions[0] : fs::path();
}

// Debian's interpreter, which has Debian's matplotlib, even when another
// python3 comes first on the path.
std::string debianPython() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

TEST(SessionReport, DrawsAPictureAndSummarisesTheSession) {
    const std::string python = debianPython();
    if (commandOutput(python + " -c 'import matplotlib; print(1)' 2>&1") != "1\n")
        GTEST_SKIP() << "python3-matplotlib is not installed (tools/install-deps.sh installs it)";
    ScratchCard scratch;
    scratch.placeMarker();
    const fs::path session = recordSession(scratch);
    ASSERT_FALSE(session.empty());

    const fs::path png = fs::path(GNASHER_BINARY_DIR) / "session-report.png";
    fs::remove(png);
    const std::string tool = std::string(GNASHER_SOURCE_DIR) + "/tools/session-report.py";
    const std::string out = commandOutput(python + " '" + tool + "' '" + session.string() + "' --png '" +
                                          png.string() + "' 2>&1; echo exit=$?");
    EXPECT_TRUE(out.ends_with("exit=0\n")) << out;
    ASSERT_TRUE(fs::exists(png)) << out;
    EXPECT_GT(fs::file_size(png), 10000u);
    EXPECT_EQ(readFile(png).substr(1, 3), "PNG");
    const std::string summaryText = readFile(session / "report.txt");
    EXPECT_EQ(out, summaryText + "exit=0\n");
    EXPECT_NE(summaryText.find(": 48000 Hz, host max 512\n"), std::string::npos) << summaryText;
    EXPECT_NE(summaryText.find("Patch revisions: "), std::string::npos);
    EXPECT_NE(summaryText.find("Audio frames written "), std::string::npos);
}

}  // namespace
}  // namespace gnasher
