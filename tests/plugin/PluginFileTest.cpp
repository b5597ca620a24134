// The built plug-in file, loaded through our host as a VST 2.4 host would:
// its effect record, texts, parameters, capabilities, chunk framework layer,
// display requests and audio calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/VstHost.h"

namespace {

using gnasher::VstHost;
namespace vst = qor::vst;

// Drives the built binary through VstHost and checks both what the plug-in answers and what the
// host recorded, such as version, display and time requests. gtest builds a new fixture for each
// test, so SetUp opens the file anew and no parameter value or counter carries over between tests.
// Inside a test the steps share one instance and their order matters; a test that needs a second
// instance calls open again on the same host.
class PluginFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError(); }
    VstHost host;
};

TEST_F(PluginFile, EffectRecord) {
    const vst::EffectRecord& e = *host.effect();
    // The four bytes spell "VstP", the mark by which a VST 2 host recognises an effect record.
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_EQ(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_EQ(e.numPrograms, 1);
    EXPECT_EQ(e.numParams, 7);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    // 0x30 is 0x10 for processReplacing plus 0x20 for state kept as chunks, in step with the
    // non-null processReplacing pointer below.
    EXPECT_EQ(e.flags, 0x30);
    EXPECT_EQ(e.reserved1, 0);
    EXPECT_EQ(e.reserved2, 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_NE(e.object, nullptr);
    EXPECT_EQ(e.uniqueID, 0x5076476E) << "'PvGn'";
    EXPECT_EQ(e.version, 2900);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
    EXPECT_EQ(host.versionRequestCount(), 1);
}

TEST_F(PluginFile, IdentityAndDispatcherAnswers) {
    EXPECT_EQ(host.effectName(), "Purrvex Gnash");
    EXPECT_EQ(host.productString(), "Purrvex Gnash");
    EXPECT_EQ(host.vendorString(), "Purrvex");
    EXPECT_EQ(host.vendorVersion(), 2900);
    EXPECT_EQ(host.vstVersion(), 2400);
    EXPECT_EQ(host.category(), vst::category::Effect);
    EXPECT_EQ(host.tailSize(), 529200);
    EXPECT_EQ(host.dispatch(vst::op::GetNumMidiInputChannels), 0);
    EXPECT_EQ(host.dispatch(vst::op::GetNumMidiOutputChannels), 0);
    // In VST 2.4 precision 0 is 32-bit and 1 is 64-bit; refusing 1 agrees with the null
    // processDoubleReplacing in the effect record.
    EXPECT_EQ(host.dispatch(vst::op::SetProcessPrecision, 0, 0), 1);
    EXPECT_EQ(host.dispatch(vst::op::SetProcessPrecision, 0, 1), 0);
    EXPECT_EQ(host.program(), 0);
    EXPECT_EQ(host.programName(), "Default");
    // The out value holds the call's own answer, which tells the valid index 0 from index 1, one
    // past the single program.
    intptr_t result = 0;
    EXPECT_EQ(host.programNameIndexed(0, &result), "Default");
    EXPECT_EQ(result, 1);
    host.programNameIndexed(1, &result);
    EXPECT_EQ(result, 0);
    // Program 3 does not exist, so the request must leave program 0 selected.
    host.setProgram(3);
    EXPECT_EQ(host.program(), 0);
}

TEST_F(PluginFile, Capabilities) {
    // By VST convention 1 means yes, -1 means no and 0 means don't know.
    const std::pair<const char*, intptr_t> cases[] = {
        {"receiveVstEvents", -1}, {"receiveVstMidiEvent", -1}, {"sendVstEvents", -1}, {"sendVstMidiEvent", -1},
        {"receiveVstTimeInfo", 1}, {"bypass", -1},          {"offline", -1},       {"midiProgramNames", 0}};
    for (const auto& [text, answer] : cases) EXPECT_EQ(host.canDo(text), answer) << text;
}

TEST_F(PluginFile, ParametersNamesLabelsDefaultsAndProperties) {
    struct Case {
        const char* name;
        float normalized;
        const char* display;
        int32_t flags, maxInteger;
    };
    // Page counts in whole steps from 0 to 12; its flags 10 are 2 for integer limits plus 8 for an
    // integer step. A null display marks the slots, whose text depends on the page, so the loop
    // just requires some text there.
    const Case cases[] = {{"Master", 0.5f, "0.50", 0, 0},   {"Page", 0.0f, "Preset1", 10, 12},
                          {"Slot A", 0.5f, nullptr, 0, 0}, {"Slot B", 0.5f, nullptr, 0, 0},
                          {"Slot C", 0.5f, nullptr, 0, 0}, {"Slot D", 0.5f, nullptr, 0, 0},
                          {"Slot E", 0.5f, nullptr, 0, 0}};
    for (int32_t i = 0; i < 7; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(host.parameterName(i), c.name);
        EXPECT_EQ(host.parameterLabel(i), "");
        EXPECT_EQ(host.getParameter(i), c.normalized) << c.name;
        EXPECT_EQ(host.canBeAutomated(i), 1) << c.name;
        if (c.display != nullptr) {
            EXPECT_EQ(host.parameterDisplay(i), c.display);
        }
        EXPECT_FALSE(host.parameterDisplay(i).empty()) << c.name;
        vst::ParameterProperties properties;
        ASSERT_EQ(host.parameterProperties(i, properties), 1);
        EXPECT_STREQ(properties.label, c.name);
        EXPECT_EQ(properties.flags, c.flags) << c.name;
        EXPECT_EQ(properties.minInteger, 0) << c.name;
        EXPECT_EQ(properties.maxInteger, c.maxInteger) << c.name;
    }
    char untouched[16];
    // The fill makes a stray write visible: index 7 is one past the last parameter, and the call
    // must answer 0 without touching the buffer.
    std::memset(untouched, 'x', sizeof untouched);
    EXPECT_EQ(host.dispatch(vst::op::GetParamName, 7, 0, untouched), 0);
    EXPECT_EQ(untouched[0], 'x');
    EXPECT_EQ(host.getParameter(7), 0.0f);
    EXPECT_EQ(host.getParameter(-1), 0.0f);
}

TEST_F(PluginFile, SetParameterClampsAndIgnoresNonFiniteValues) {
    host.setParameter(0, 1.7f);
    EXPECT_EQ(host.getParameter(0), 1.0f);
    host.setParameter(0, -0.2f);
    EXPECT_EQ(host.getParameter(0), 0.0f);
    // Finite values are clamped, but non-finite ones are dropped: infinity leaves 0.5 in place
    // instead of becoming 1. Page 0.5 is 6 of 12, which reads "Cab".
    host.setParameter(1, 0.5f);
    host.setParameter(1, std::numeric_limits<float>::quiet_NaN());
    host.setParameter(1, std::numeric_limits<float>::infinity());
    EXPECT_EQ(host.getParameter(1), 0.5f);
    EXPECT_FALSE(host.setParameterText(1, "nan"));
    EXPECT_FALSE(host.setParameterText(0, "nan"));
    EXPECT_EQ(host.getParameter(1), 0.5f);
    EXPECT_EQ(host.parameterDisplay(1), "Cab");
}

TEST_F(PluginFile, StringEntry) {
    // Text entry on Page matches a page label exactly, including case; "Reverb" is the last page,
    // 12 of 12, hence 1.0. Master parses a number, accepts leading spaces and keeps its old value
    // when the text is not a number.
    EXPECT_TRUE(host.setParameterText(1, "Reverb"));
    EXPECT_EQ(host.getParameter(1), 1.0f);
    EXPECT_EQ(host.parameterDisplay(1), "Reverb");
    EXPECT_FALSE(host.setParameterText(1, "reverb"));
    EXPECT_TRUE(host.setParameterText(0, "0.75"));
    EXPECT_EQ(host.getParameter(0), 0.75f);
    EXPECT_EQ(host.parameterDisplay(0), "0.75");
    EXPECT_TRUE(host.setParameterText(0, "  0.25"));
    EXPECT_EQ(host.getParameter(0), 0.25f);
    EXPECT_FALSE(host.setParameterText(0, "loud"));
    EXPECT_EQ(host.getParameter(0), 0.25f);
}

TEST_F(PluginFile, PageChangesAskForOneDisplayRefresh) {
    struct Step {
        const char* what;
        int32_t index;
        float value;
        int requests;  // display requests caused by this step
    };
    // The rows form one sequence, each starting from the state the previous row left, so they
    // cannot be reordered. A request is due when the page changes or when slot A picks another
    // family on a preset page, not on every new value: 0.52 × 12 = 6.24 is still page 6, and 0.55
    // is still family 3.
    const Step steps[] = {
        {"same page 0", 1, 0.02f, 0},
        {"page 6", 1, 0.5f, 1},
        {"page 6 again", 1, 0.52f, 0},
        {"slot A on page Cab", 2, 0.0f, 0},
        {"page 0", 1, 0.0f, 1},
        {"slot A family 0 (the initial family is none)", 2, 0.0f, 1},
        {"slot A family 0 again", 2, 0.05f, 0},
        {"slot A family 3", 2, 0.5f, 1},
        {"slot A family 3 again", 2, 0.55f, 0},
        {"slot B", 3, 0.9f, 0},
        {"master", 0, 0.1f, 0},
        {"page 1 (Preset2)", 1, 1.0f / 12.0f, 1},
        {"slot A family 6 on page 1", 2, 1.0f, 1},
        {"page 2 (Mix)", 1, 2.0f / 12.0f, 1},
        {"slot A on Mix", 2, 0.0f, 0},
    };
    for (const Step& s : steps) {
        // Counting from zero before each step, and reading right after setParameter with no audio
        // block between, ties a request to the call that caused it.
        host.resetDisplayUpdateCount();
        host.setParameter(s.index, s.value);
        EXPECT_EQ(host.displayUpdateCount(), s.requests) << s.what;
    }
}

TEST_F(PluginFile, PinProperties) {
    const char* labels[] = {"In 1", "In 2", "Out 1", "Out 2"};
    const char* shortLabels[] = {"In1", "In2", "Out1", "Out2"};
    // Indices 0 and 1 are the inputs, 2 and 3 the outputs. The first pin of each pair has flags 3,
    // active plus stereo pair, and the second just 1, active.
    for (int i = 0; i < 4; ++i) {
        vst::PinProperties pin;
        ASSERT_EQ(i < 2 ? host.inputProperties(i % 2, pin) : host.outputProperties(i % 2, pin), 1);
        EXPECT_STREQ(pin.label, labels[i]);
        EXPECT_STREQ(pin.shortLabel, shortLabels[i]);
        EXPECT_EQ(pin.flags, i % 2 == 0 ? 3 : 1);
    }
    vst::PinProperties pin;
    EXPECT_EQ(host.outputProperties(2, pin), 0);
}

// Copies the bytes because ids of varying length leave the fields unaligned. It does no bounds
// check, so callers must first make sure that at + 4 lies within the chunk.
uint32_t readU32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST_F(PluginFile, ChunkCarriesTheSevenParametersByIdAndRestoresThem) {
    // All three values differ from the defaults 0.5, 0 and 0.5, so a restore that did nothing
    // would be noticed.
    host.setParameter(0, 0.75f);
    host.setParameter(1, 5.0f / 12.0f);
    host.setParameter(6, 0.125f);
    const std::vector<uint8_t> chunk = host.getChunk();
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(std::memcmp(chunk.data(), "QORP", 4), 0);
    EXPECT_EQ(readU32(chunk, 4), 2u);
    ASSERT_EQ(readU32(chunk, 8), 7u);
    // Entries follow the 12-byte header of tag, version and count. Each is a length byte, the id
    // and 8 bytes of values, so "trim" moves the offset from 12 to 12 + 1 + 4 + 8 = 25, and all
    // seven end at 128.
    size_t at = 12;
    for (const char* id : {"trim", "page", "control_a", "control_b", "control_c", "control_d", "control_e"}) {
        ASSERT_LT(at, chunk.size());
        ASSERT_EQ(chunk[at], std::strlen(id));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chunk[at + 1]), chunk[at]), id);
        at += 1 + chunk[at] + 8;
    }
    ASSERT_LE(at + 4, chunk.size());
    EXPECT_EQ(at + 4 + readU32(chunk, at), chunk.size()) << "the payload fills the rest";

    // Opening again puts a new instance behind the host, so the values read below have to come
    // from the chunk.
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH));
    EXPECT_TRUE(host.setChunk(chunk));
    EXPECT_EQ(host.getParameter(0), 0.75f);
    EXPECT_EQ(host.parameterDisplay(1), "High Gain");
    EXPECT_EQ(host.getParameter(6), 0.125f);
    // The header carries version 2 and a count of zero, but a foreign tag in place of "QORP".
    EXPECT_FALSE(host.setChunk({'N', 'O', 'P', 'E', 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PluginFile, AudioCallsClearOutputsAndAskForTheTime) {
    host.setSampleRate(48000.0f);
    host.setBlockSize(256);
    host.resume();
    // Events are accepted with 1 even though canDo answers -1 for receiving them.
    EXPECT_EQ(host.sendEvents({VstHost::midiEvent(3, 0x90, 60, 100)}), 1);
    const std::vector<std::vector<float>> silence(2, std::vector<float>(256, 0.0f));
    std::vector<std::vector<float>> outputs;
    for (int block = 0; block < 4; ++block) {
        // The last argument prefills the outputs. With NaN there, a sample the plug-in skipped, or
        // added to instead of overwriting, would fail the finite check.
        host.process(silence, outputs, 256, std::numeric_limits<float>::quiet_NaN());
        for (const auto& channel : outputs)
            for (float sample : channel) ASSERT_TRUE(std::isfinite(sample));
    }
    // One request per block. The mask 0x3E00 sets bits 9 to 13: musical position, tempo, bar
    // start, cycle and time signature.
    EXPECT_EQ(host.timeRequestCount(), 4);
    EXPECT_EQ(host.lastTimeRequestMask(), 0x3E00);
    vst::TimeRecord time{};
    time.tempo = 100.0;
    time.flags = vst::timeFlag::TempoValid | vst::timeFlag::Playing;
    host.setTimeInfo(time);
    host.process(silence, outputs, 256, 5.0f);
    host.process(silence, outputs, 0, 5.0f);
    for (float sample : outputs[0]) ASSERT_EQ(sample, 5.0f) << "a block of no frames is left alone";
    // A host may suspend twice in a row, so the second call has to be tolerated.
    host.suspend();
    host.suspend();
}

TEST_F(PluginFile, HostsThatNeverResumeOrSendChunksEarly) {
    const std::vector<uint8_t> chunk = host.getChunk();
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH));
    // This instance gets suspend without a resume, then a chunk, then audio, with no sample rate
    // or block size ever set; it must still give finite output.
    host.suspend();
    EXPECT_TRUE(host.setChunk(chunk));
    std::vector<std::vector<float>> outputs;
    host.process({std::vector<float>(64, 0.1f), std::vector<float>(64, -0.1f)}, outputs, 64);
    ASSERT_EQ(outputs.size(), 2u);
    for (float sample : outputs[1]) ASSERT_TRUE(std::isfinite(sample));
}

}  // namespace
