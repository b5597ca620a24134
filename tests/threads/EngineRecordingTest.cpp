// The engine feeds a diagnostics session: what the session files hold
// against what the engine was given and what it rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/SignalEngine.h"
#include "tests/diagnostics/SessionReading.h"
#include "tests/support/StereoBlock.h"

namespace gnasher {
namespace {

using namespace gnasher::testing;

// Renders blocks of two sine waves through an engine that is recording a diagnostics session, then
// checks the session's rows and audio against copies of what went in and came out. renderBlock
// keeps those copies in RenderedBlock and peakOf measures stretches of them. The settings revision
// and reset count are read while the engine lives, and the files only after it is destroyed, since
// that closes the session.
struct RenderedBlock {
    std::vector<float> inL, inR, outL, outR;
};

// Callers pass the running frame count as phase, so the sines and the transport position carry on
// from block to block. Zero frames gives empty vectors.
RenderedBlock renderBlock(SignalEngine& e, const HostControls& controls, int frames, float phase) {
    RenderedBlock r;
    for (int n = 0; n < frames; ++n) {
        const float t = phase + static_cast<float>(n);
        r.inL.push_back(0.6f * std::sin(t * 0.031f));
        r.inR.push_back(0.4f * std::sin(t * 0.017f));
    }
    r.outL.assign(static_cast<size_t>(frames), 0.0f);
    r.outR.assign(static_cast<size_t>(frames), 0.0f);
    StereoBlock s(r.inL.data(), r.inR.data(), r.outL.data(), r.outR.data(), frames, 48000.0);
    s.block.hasTimeInfo = true;
    s.block.tempoValid = true;
    s.block.tempo = 97.5;
    s.block.samplePosition = phase;
    s.block.playing = true;
    processEngine(e, s.block, controls);
    return r;
}

// Peak of both channels over the half-open range [from, to), so an empty range gives 0.
float peakOf(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i) peak = std::max({peak, std::fabs(a[i]), std::fabs(b[i])});
    return peak;
}

TEST(EngineRecording, SessionHoldsTheEnginesInputOutputAndHeaderOfEveryBlock) {
    ScratchCard scratch;
    scratch.placeMarker();
    auto engine = std::make_unique<SignalEngine>();
    prepareEngine(*engine, 512, 48000.0);
    HostControls controls;
    controls.page = 4;
    controls.slots = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    resetEngine(*engine, controls);
    engine->diagnostics.updateDiagnosticsAt(scratch.marker.string(), scratch.pluginFolder.string(),
                                            512, 48000.0);
    ASSERT_TRUE(engine->diagnostics.isRecording());

    std::vector<RenderedBlock> blocks;
    float phase = 0.0f;
    for (int frames : {512, 300, 0, 64}) {
        blocks.push_back(renderBlock(*engine, controls, frames, phase));
        phase += static_cast<float>(frames);
    }
    const uint32_t revision = engine->settingsRevision.load();
    const uint32_t epoch = engine->resetCount;
    engine.reset();  // destroying the engine drains and closes the session

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto rows = readRows(sessions[0] / "blocks.csv");
    // 512 = 256 + 256, 300 = 256 + 44, 0 pushes nothing, 64.
    ASSERT_EQ(rows.size(), 5u);
    struct Part {
        size_t block, from, to;
    };
    // Block index 2 is missing because the callback of zero frames has no row; index 3 is the one
    // of 64.
    const Part parts[] = {{0, 0, 256}, {0, 256, 512}, {1, 0, 256}, {1, 256, 300}, {3, 0, 64}};
    std::string wav = readFile(sessions[0] / "audio-dry-wet.wav");
    // 512 + 300 + 0 + 64 = 876 frames, at 4 channels of 2 bytes each, after a 44-byte header.
    ASSERT_EQ(wav.size(), 44u + 8 * 876);
    size_t frameInFile = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const RenderedBlock& b = blocks[parts[i].block];
        SCOPED_TRACE(i);
        EXPECT_EQ(row[2], std::to_string(parts[i].to - parts[i].from));  // frames
        EXPECT_EQ(row[7], "4");                                          // page
        EXPECT_EQ(row[11], std::to_string(epoch));
        EXPECT_EQ(row[14], "97.500");
        EXPECT_EQ(row[16], "1");  // playing
        // Peaks belong to the row's own part, not the whole callback; the tolerance allows for the
        // rounding of the printed numbers.
        EXPECT_NEAR(std::stod(row[18]), peakOf(b.inL, b.inR, parts[i].from, parts[i].to), 1e-6);
        EXPECT_NEAR(std::stod(row[19]), peakOf(b.outL, b.outR, parts[i].from, parts[i].to), 1e-6);
        EXPECT_GE(std::stod(row[20]) + 1e-6, std::stod(row[19]));  // the limiter only lowers
        EXPECT_EQ(row[25], "0.10000");
        EXPECT_EQ(row[29], "0.50000");
        // frameInFile runs on across the rows, since the audio file is one unbroken stream: row 1
        // starts at byte 44 + 8 * 256 = 2092.
        for (size_t n = parts[i].from; n < parts[i].to; ++n, ++frameInFile) {
            const size_t at = 44 + 8 * frameInFile;
            ASSERT_EQ(le16s(wav, at), diagnosticsSample(b.inL[n]));
            ASSERT_EQ(le16s(wav, at + 2), diagnosticsSample(b.inR[n]));
            ASSERT_EQ(le16s(wav, at + 4), diagnosticsSample(b.outL[n]));
            ASSERT_EQ(le16s(wav, at + 6), diagnosticsSample(b.outR[n]));
        }
    }
    EXPECT_GT(peakOf(blocks[0].outL, blocks[0].outR, 0, 512), 0.01f);  // the comparison has teeth
    const auto patch = splitLines(readFile(sessions[0] / "patch-values.csv"));
    ASSERT_EQ(patch.size(), 2u);
    // One row below the header: the settings stay the same throughout, so the patch is written
    // once, at frame 0.
    EXPECT_EQ(patch[1].rfind("0," + std::to_string(revision) + ",", 0), 0u);
}

}  // namespace
}  // namespace gnasher
