// The entry, the parameter callbacks, the dispatcher and the framework layer of
// the state chunk, driven through our host on a recording plug-in.
#include <gtest/gtest.h>

#include "tests/support/PluginTestAccess.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "RecordingPlugin.h"

namespace {

using gnasher::VstHost;
using testplugin::RecordingPlugin;
namespace vst = qor::vst;

// Opens a plug-in through its entry function, sends it opcodes, parameter values and chunks as a
// host would, and compares the answers with what the object recorded. The values below are the
// positions of the five parameters, which the callbacks, the property queries and the order of
// chunk entries share; 5 is thus the first bad index. Most tests work on the fixture's plug-in and
// reopen it where a fresh state or other options are needed, while the entry tests handle the host
// themselves. Chunk tests build their bytes with small helpers, so the format is checked
// independently of the code that writes it.
enum Index { Gain = 0, Time, Steps, Bypass, Mode };

// A newly opened plug-in starts with normalized values 0.5, 0.25, 3/7, 0 and 0.5 in the order of
// Index, and with an empty change list. Many expected values below are these defaults.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { reopen({}); }
    // Replaces the plug-in on the same host and updates the pointer, so anything taken from the
    // old object is out of date afterwards. A failed assertion in here leaves this helper but not
    // the test that called it.
    void reopen(testplugin::Options options) {
        plugin = testplugin::open(host, options);
        ASSERT_NE(plugin, nullptr) << host.lastError();
    }
    VstHost host;
    RecordingPlugin* plugin = nullptr;
};

// ---- entry ----

vst::EffectRecord* entryWithoutHost(vst::HostCallback) { return testplugin::entry(nullptr); }

TEST(Entry, TooOldHostGetsNoEffectAndNothingIsBuilt) {
    VstHost host;
    host.setVersionAnswer(0);
    // The counter is shared by all tests of the process, so the check compares it with its earlier
    // value instead of a fixed number.
    const int constructed = testplugin::constructedCount;
    EXPECT_FALSE(host.openEntry(&testplugin::entry));
    EXPECT_EQ(testplugin::constructedCount, constructed);
    EXPECT_EQ(host.versionRequestCount(), 1);
    EXPECT_EQ(host.nullEffectCallCount(), 1) << "the version is asked before any effect exists";
}

TEST(Entry, ConstructionFailureReturnsNullInsteadOfThrowing) {
    VstHost host;
    // nextOptions is a global that the entry reads when it constructs the plug-in. The exception
    // must become a null result inside the entry, because a host calling through a C interface
    // cannot catch it.
    testplugin::nextOptions = {.throwOnConstruction = true};
    EXPECT_FALSE(host.openEntry(&testplugin::entry));
    // Put back at once, or the next plug-in opened straight through the entry would fail to
    // construct as well.
    testplugin::nextOptions = {};
}

TEST(Entry, WithoutHostCallbackThePluginStillWorks) {
    VstHost host;
    testplugin::nextOptions = {};
    // entryWithoutHost drops the callback it is given and passes null on, so the plug-in runs
    // without any way to reach the host.
    ASSERT_TRUE(host.openEntry(&entryWithoutHost));
    // openEntry reports success but not the object, which is why it is fetched from the record of
    // the last construction.
    RecordingPlugin* plugin = testplugin::lastCreated;
    EXPECT_EQ(qor::PluginTestAccess::host(*plugin).hostCallback, nullptr);
    std::vector<std::vector<float>> outputs;
    host.process({}, outputs, 16);  // no time request, no crash
    // The host would have counted a request. Zero shows that the missing callback is checked
    // before it is used, and the block falls back to having no time information.
    EXPECT_EQ(host.timeRequestCount(), 0);
    EXPECT_FALSE(plugin->blocks.back().block.hasTimeInfo);
}

TEST(Entry, CloseRunsTheWholeDestructor) {
    VstHost host;
    ASSERT_NE(testplugin::open(host), nullptr);
    const int destroyed = testplugin::destroyedCount;
    host.close();
    // A rise of exactly one shows that the derived object was destroyed, and not twice.
    EXPECT_EQ(testplugin::destroyedCount, destroyed + 1);
    EXPECT_FALSE(host.isOpen());
}

TEST_F(Dispatcher, EffectRecordCarriesTheObjectsValues) {
    const vst::EffectRecord& e = *host.effect();
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_EQ(e.numParams, 5);
    EXPECT_EQ(e.numPrograms, 1);
    EXPECT_EQ(e.uniqueID, vst::fourCharacters('T', 'e', 's', 't'));
    EXPECT_EQ(e.version, 7);
    EXPECT_EQ(e.flags, 0x30);
    EXPECT_EQ(e.object, plugin);
    // The links run both ways: the record points to the object and the object to its record. The
    // callbacks depend on the first, since a record is all they receive.
    EXPECT_EQ(qor::PluginTestAccess::host(*plugin).effect, &e);
    reopen({.withPrograms = true});
    // A plug-in without programs reports 1 instead of 0; with programs the real number, 2, is
    // given.
    EXPECT_EQ(host.effect()->numPrograms, 2);
}

// ---- parameter callbacks and the non-finite mend ----

TEST_F(Dispatcher, SetParameterClampsStoresAndReportsTheRealValue) {
    struct Case {
        float value, stored;
    };
    // The two outer values are clamped before they are stored: 1.7 to 1 and -0.2 to 0.
    for (const Case c : {Case{1.7f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.25f, 0.25f}}) {
        plugin->changes.clear();
        host.setParameter(Gain, c.value);
        EXPECT_EQ(host.getParameter(Gain), c.stored);
        ASSERT_EQ(plugin->changes.size(), 1u);
        // Gain runs from -12 to 12, so the three cases report 12, -12 and -6. The plug-in hears
        // the real value of what was stored, not of what the host sent.
        EXPECT_EQ(plugin->changes[0], std::make_pair(int32_t{Gain}, -12.0f + 24.0f * c.stored));
    }
    plugin->changes.clear();
    // 5 is one past the last parameter. Writes to these indexes are ignored and reads give 0,
    // without any report to the plug-in.
    for (int32_t index : {-1, 5, 1000}) {
        host.setParameter(index, 0.3f);
        EXPECT_EQ(host.getParameter(index), 0.0f);
    }
    EXPECT_TRUE(plugin->changes.empty());
}

TEST_F(Dispatcher, NonFiniteValuesLeaveTheParameterAlone) {
    // Moved off its default of 0.5, so that falling back to the default would be noticed too.
    host.setParameter(Mode, 1.0f);
    plugin->changes.clear();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float value : values) host.setParameter(Mode, value);
    // "1e999" is written as an ordinary number but is too large for a float or double and turns
    // into infinity when parsed, so checking the letters of the text would not be enough.
    for (const char* text : {"nan", "NaN", "inf", "-infinity", "1e999"}) {
        EXPECT_FALSE(host.setParameterText(Gain, text)) << text;
        EXPECT_EQ(host.getParameter(Gain), 0.5f) << text;
    }
    EXPECT_EQ(host.getParameter(Mode), 1.0f);
    // Needed besides the value check: positive infinity clamped to 1 would leave Mode at the 1 it
    // already had, and only a reported change would reveal it.
    EXPECT_TRUE(plugin->changes.empty());
}

// ---- texts ----

TEST_F(Dispatcher, ParameterTextsAndBadIndexes) {
    EXPECT_EQ(host.parameterName(Time), "Time");
    EXPECT_EQ(host.parameterLabel(Time), "ms");
    EXPECT_EQ(host.parameterLabel(Gain), "");
    EXPECT_EQ(host.parameterDisplay(Time), "250.00");
    EXPECT_EQ(host.parameterDisplay(Steps), "4");
    EXPECT_EQ(host.parameterDisplay(Bypass), "Off");
    EXPECT_EQ(host.parameterDisplay(Mode), "Two");
    EXPECT_EQ(host.parameterName(Mode), "Mode with a very long name inde") << "31 characters at most";
    for (int32_t op : {vst::op::GetParamName, vst::op::GetParamLabel, vst::op::GetParamDisplay}) {
        for (int32_t index : {-1, 5}) {
            char buffer[8];
            // Filled with a marker, so that a single write for a bad index is visible. The buffer
            // must stay untouched, terminator included.
            std::memset(buffer, 'x', sizeof buffer);
            EXPECT_EQ(host.dispatch(op, index, 0, buffer), 0);
            EXPECT_EQ(buffer[0], 'x') << "op " << op << " index " << index;
        }
        // Here the index is valid and the buffer is missing; the answer is 0 as well.
        EXPECT_EQ(host.dispatch(op, 0, 0, nullptr), 0);
    }
}

TEST_F(Dispatcher, IdentityTextsAreCutToTheirLimits) {
    reopen({.effectName = "An effect name of more than thirty-two characters, and more than sixty-four as well"});
    // The same name is cut at 32 characters here and at 64 for the product string below.
    EXPECT_EQ(host.effectName(), "An effect name of more than thir");
    EXPECT_EQ(host.productString(), "An effect name of more than thirty-two characters, and more than");
    EXPECT_EQ(host.vendorString(), "Tests");
    // Unlike the parameter texts, these opcodes answer 1 even without a buffer to write to.
    for (int32_t op : {vst::op::GetEffectName, vst::op::GetVendorString, vst::op::GetProductString})
        EXPECT_EQ(host.dispatch(op, 0, 0, nullptr), 1);
    EXPECT_EQ(host.vendorVersion(), 7);
    EXPECT_EQ(host.tailSize(), 10);
}

// ---- string entry ----

TEST_F(Dispatcher, StringEntry) {
    struct Case {
        const char* what;
        int32_t index;
        const char* text;
        intptr_t result;
        float normalized;  // afterwards
    };
    // A text is matched against the labels for a list and read as a number for the rest. Time
    // spans 0 to 1000, so "750" gives 0.75, and trailing text as in "100ms" is ignored. "40" lies
    // above Gain's 12 and is clamped rather than refused. Rows with result 0 expect the starting
    // value.
    const Case cases[] = {
        {"list label", Mode, "Three", 1, 1.0f},
        {"list label, wrong case", Mode, "three", 0, 0.5f},
        {"list, a number is no label", Mode, "2", 0, 0.5f},
        {"number", Time, "750", 1, 0.75f},
        {"leading blanks", Time, "  100ms", 1, 0.1f},
        {"no number", Time, "ms 100", 0, 0.25f},
        {"empty", Time, "", 0, 0.25f},
        {"out of range is clamped", Gain, "40", 1, 1.0f},
        {"toggle", Bypass, "0.7", 1, 1.0f},
        {"integer", Steps, "8", 1, 1.0f},
    };
    for (const Case& c : cases) {
        // A fresh plug-in for each row: refused rows compare with the defaults, and accepted rows
        // expect exactly one change.
        reopen({});
        EXPECT_EQ(host.setParameterText(c.index, c.text), c.result != 0) << c.what;
        EXPECT_NEAR(host.getParameter(c.index), c.normalized, 1e-6f) << c.what;
        if (c.result != 0) {
            ASSERT_EQ(plugin->changes.size(), 1u) << c.what;
            // The reported real value must match the stored one, for instance 1 for the toggle
            // rather than the 0.7 that was typed.
            EXPECT_FLOAT_EQ(plugin->changes[0].second, qor::toReal(plugin->parameterInfo(c.index), c.normalized));
        }
    }
    EXPECT_EQ(host.dispatch(vst::op::String2Parameter, Time, 0, nullptr), 0);
    EXPECT_FALSE(host.setParameterText(5, "0.5"));
    EXPECT_FALSE(host.setParameterText(-1, "0.5"));
}

// ---- programs ----

TEST_F(Dispatcher, WithoutProgramsTheHostSeesOneCalledDefault) {
    EXPECT_EQ(host.programName(), "Default");
    intptr_t result = 0;
    EXPECT_EQ(host.programNameIndexed(0, &result), "Default");
    EXPECT_EQ(result, 1);
    // One past the end and one before it: both give an empty name and the answer 0.
    for (int32_t index : {1, -1}) {
        EXPECT_EQ(host.programNameIndexed(index, &result), "");
        EXPECT_EQ(result, 0);
    }
    host.setProgram(0);
    EXPECT_EQ(host.program(), 0);
    EXPECT_FALSE(qor::PluginTestAccess::host(*plugin).resetRequested.load());
}

TEST_F(Dispatcher, SetProgramAppliesItsValuesAndRequestsAReset) {
    reopen({.withPrograms = true});
    intptr_t result = 0;
    // The name is cut at 24 characters.
    EXPECT_EQ(host.programNameIndexed(1, &result), "A program name longer th");
    EXPECT_EQ(result, 1);
    // With a null buffer the answer tells whether the program exists, here 1.
    EXPECT_EQ(host.dispatch(vst::op::GetProgramNameIndexed, 1, 0, nullptr), 1);
    host.programNameIndexed(2, &result);
    EXPECT_EQ(result, 0);

    host.setProgram(0);
    EXPECT_EQ(host.program(), 0);
    EXPECT_EQ(host.programName(), "Quiet");
    EXPECT_EQ(host.getParameter(Gain), 0.0f);
    EXPECT_EQ(host.getParameter(Time), 0.1f);
    EXPECT_EQ(host.getParameter(Steps), 0.0f);
    // One report for each of the five values the program carries.
    EXPECT_EQ(plugin->changes.size(), 5u);
    // Selecting a program sets a flag and does not call reset here; the reset itself is left for
    // later.
    EXPECT_TRUE(qor::PluginTestAccess::host(*plugin).resetRequested.load());

    plugin->changes.clear();
    host.setProgram(1);  // carries only two values: the others stay
    EXPECT_EQ(host.getParameter(Gain), 1.0f);
    EXPECT_EQ(host.getParameter(Time), 0.9f);
    // Still the 0 that program 0 had set, not the parameter's default of 3/7.
    EXPECT_EQ(host.getParameter(Steps), 0.0f);
    EXPECT_EQ(plugin->changes.size(), 2u);

    for (intptr_t bad : {2, -1}) {
        host.setProgram(static_cast<int32_t>(bad));
        // A bad index is ignored as a whole, so the last valid choice stays selected.
        EXPECT_EQ(host.program(), 1);
    }
}

// ---- properties and capabilities ----

TEST_F(Dispatcher, ParameterPropertiesByKind) {
    struct Case {
        int32_t index;
        int32_t flags, minInteger, maxInteger, step;
        const char* shortLabel;
    };
    // Integer bounds are filled in for stepped parameters: Steps covers 1 to 8, and Mode counts
    // its three labels from 0 to 2. The short label is cut at 7 characters, which makes "Mode wi"
    // of the long name.
    const Case cases[] = {{Gain, 0, 0, 0, 0, "Gain"},
                          {Steps, 10, 1, 8, 1, "Steps"},
                          {Bypass, 1, 0, 0, 0, "Bypass"},
                          {Mode, 10, 0, 2, 1, "Mode wi"}};
    for (const Case& c : cases) {
        vst::ParameterProperties properties;
        ASSERT_EQ(host.parameterProperties(c.index, properties), 1);
        EXPECT_EQ(properties.flags, c.flags) << c.index;
        EXPECT_EQ(properties.minInteger, c.minInteger) << c.index;
        EXPECT_EQ(properties.maxInteger, c.maxInteger) << c.index;
        EXPECT_EQ(properties.stepInteger, c.step) << c.index;
        EXPECT_EQ(properties.largeStepInteger, c.step) << c.index;
        EXPECT_STREQ(properties.shortLabel, c.shortLabel);
        // The long label carries the whole name, beyond the 31 characters that the parameter name
        // opcode gives.
        EXPECT_STREQ(properties.label, plugin->parameterInfo(c.index).name.c_str());
    }
    vst::ParameterProperties properties;
    EXPECT_EQ(host.parameterProperties(5, properties), 0);
    EXPECT_EQ(host.dispatch(vst::op::GetParameterProperties, 0, 0, nullptr), 0);
}

TEST_F(Dispatcher, MidiCapabilitiesFollowTheObject) {
    struct Case {
        const char* text;
        intptr_t quiet, sending;
    };
    // By the usual convention 1 means yes, -1 no and 0 unknown. "Bypass" with a capital gets 0
    // where "bypass" gets -1, so the comparison respects case.
    const Case cases[] = {{"receiveVstEvents", -1, -1}, {"receiveVstMidiEvent", -1, -1},
                          {"sendVstEvents", -1, 1},     {"sendVstMidiEvent", -1, 1},
                          {"receiveVstTimeInfo", 1, 1}, {"bypass", -1, -1},
                          {"offline", -1, -1},          {"Bypass", 0, 0},
                          {"", 0, 0}};
    for (bool sends : {false, true}) {
        reopen({.sendsMidi = sends});
        for (const Case& c : cases) EXPECT_EQ(host.canDo(c.text), sends ? c.sending : c.quiet) << c.text;
        EXPECT_EQ(host.dispatch(vst::op::GetNumMidiOutputChannels), sends ? 16 : 0);
        EXPECT_EQ(host.dispatch(vst::op::GetNumMidiInputChannels), 0);
    }
    // Changed on the plug-in that is already open: the answers are worked out from the description
    // at each call, not fixed when the effect was created.
    qor::PluginTestAccess::description(*plugin).acceptsMidi = true;
    EXPECT_EQ(host.canDo("receiveVstEvents"), 1);
    EXPECT_EQ(host.dispatch(vst::op::GetNumMidiInputChannels), 16);
    qor::PluginTestAccess::description(*plugin).isInstrument = true;
    EXPECT_EQ(host.category(), vst::category::Synth);
    EXPECT_EQ(host.dispatch(vst::op::CanDo, 0, 0, nullptr), 0);
}

TEST_F(Dispatcher, UnknownAndOutOfRangeOpcodesAnswerZero) {
    // Includes a negative opcode and one far above the others, which must not be used to index
    // anything unchecked.
    for (int32_t op : {0, 4, 9, 13, 50, 71, 72, 80, 200, -3}) EXPECT_EQ(host.dispatch(op), 0) << op;
    EXPECT_EQ(host.effect()->dispatcher(nullptr, vst::op::GetVstVersion, 0, 0, nullptr, 0.0f), 0);
    // A zeroed record has no object behind it, which the callbacks must notice before they follow
    // the pointer. They are called directly because this record has no function pointers either.
    vst::EffectRecord empty{};
    EXPECT_EQ(qor::dispatcher(&empty, vst::op::GetVstVersion, 0, 0, nullptr, 0.0f), 0);
    qor::setParameterCallback(&empty, 0, 0.5f);
    EXPECT_EQ(qor::getParameterCallback(&empty, 0), 0.0f);
}

// ---- chunk, framework layer ----

std::vector<uint8_t> header(uint32_t version, uint32_t entries) {
    // Twelve bytes in all: the four letters, then version and entry count as 32-bit numbers,
    // lowest byte first. header(2, 5) thus ends in 2 0 0 0 5 0 0 0.
    std::vector<uint8_t> bytes = {'Q', 'O', 'R', 'P'};
    for (uint32_t value : {version, entries})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
}

void appendFloat(std::vector<uint8_t>& out, float value) {
    // Copies the float in the machine's own byte order, whereas the integers are shifted out
    // lowest byte first on any machine.
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendEntry(std::vector<uint8_t>& out, const std::string& id, float real, const float* normalized) {
    // The length takes one byte, so an id may have at most 255 characters, and no terminator
    // follows it. "gain" makes 9 bytes with the real value alone, as in version 1, and 13 with the
    // normalized value of version 2.
    out.push_back(static_cast<uint8_t>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
    appendFloat(out, real);
    if (normalized != nullptr) appendFloat(out, *normalized);
}

TEST_F(Dispatcher, ChunkHoldsEveryParameterByIdThenThePayload) {
    // One value is moved off its default, so the chunk has to show the current state and not the
    // initial one.
    host.setParameter(Time, 0.75f);
    const std::vector<uint8_t> chunk = host.getChunk();
    std::vector<uint8_t> expected = header(2, 5);
    // Steps stands at 4 in a range of 1 to 8, hence (4 - 1) / (8 - 1) = 3/7. Mode's 0.5
    // corresponds to label number 1 of 0 to 2.
    const float normalized[] = {0.5f, 0.75f, 3.0f / 7.0f, 0.0f, 0.5f};
    const float real[] = {0.0f, 750.0f, 4.0f, 0.0f, 1.0f};
    const char* ids[] = {"gain", "time", "steps", "bypass", "mode"};
    for (int i = 0; i < 5; ++i) appendEntry(expected, ids[i], real[i], &normalized[i]);
    // After the last entry comes the payload length, then the five bytes the plug-in supplied.
    appendU32(expected, 5);
    expected.insert(expected.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(chunk, expected);
    EXPECT_EQ(host.dispatch(vst::op::GetChunk, 0, 0, nullptr), 0);
}

TEST_F(Dispatcher, ChunkRestoresByIdAndHandsOverThePayload) {
    host.setParameter(Time, 0.75f);
    host.setParameter(Mode, 1.0f);
    const std::vector<uint8_t> chunk = host.getChunk();
    // The new object starts from the defaults, so the values found below can only have come from
    // the chunk.
    reopen({});
    ASSERT_TRUE(host.setChunk(chunk));
    EXPECT_EQ(host.getParameter(Time), 0.75f);
    EXPECT_EQ(host.getParameter(Mode), 1.0f);
    EXPECT_EQ(plugin->loadedPayload, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // All five entries are reported, including those such as Gain whose value did not change.
    EXPECT_EQ(plugin->changes.size(), 5u);
    EXPECT_TRUE(qor::PluginTestAccess::host(*plugin).resetRequested.load());
}

TEST_F(Dispatcher, ChunkEntriesTrustTheNormalizedValueOnlyWhenItAgrees) {
    const float agreeing = 0.75f, disagreeing = 0.2f, outside = 1.5f, nan = std::nanf("");
    struct Case {
        const char* what;
        uint32_t version;
        float real;
        const float* normalized;
        float expected;
    };
    // The real value is the authority: 500 in a range of 1000 gives 0.5 even though 0.2 was stored
    // beside it. A real value above the range is clamped to 1. If the real value is NaN the entry
    // is passed over, and the parameter keeps 0.25 although the normalized 0.75 looks usable.
    const Case cases[] = {
        {"version 1 has only the real value", 1, 750.0f, nullptr, 0.75f},
        {"agreeing", 2, 750.0f, &agreeing, 0.75f},
        {"disagreeing: the real value wins", 2, 500.0f, &disagreeing, 0.5f},
        {"normalized outside 0..1", 2, 100.0f, &outside, 0.1f},
        {"normalized NaN", 2, 100.0f, &nan, 0.1f},
        {"real above the range", 1, 5000.0f, nullptr, 1.0f},
        {"real NaN leaves the cell", 2, nan, &agreeing, 0.25f},
    };
    for (const Case& c : cases) {
        reopen({});
        std::vector<uint8_t> chunk = header(c.version, 2);
        // An id the plug-in does not know is skipped without refusing the chunk. It comes first,
        // so that skipping the wrong number of bytes would spoil the "time" entry after it.
        appendEntry(chunk, "unknown", 1.0f, c.version >= 2 ? &agreeing : nullptr);
        appendEntry(chunk, "time", c.real, c.normalized);
        EXPECT_TRUE(host.setChunk(chunk)) << c.what;
        EXPECT_NEAR(host.getParameter(Time), c.expected, 1e-6f) << c.what;
        // The bytes end right after the entries, without a payload length. That is accepted, and
        // the plug-in is not asked to load anything.
        EXPECT_EQ(plugin->loadStateCalls, 0) << c.what << ": no payload";
        EXPECT_TRUE(qor::PluginTestAccess::host(*plugin).resetRequested.load()) << c.what;
    }
}

TEST_F(Dispatcher, MalformedChunks) {
    const float half = 0.5f;
    std::vector<uint8_t> wrongMagic = header(2, 0);
    wrongMagic[0] = 'X';
    std::vector<uint8_t> cut = header(2, 2);
    appendEntry(cut, "gain", 12.0f, nullptr);  // a whole entry for version 1 only
    // Supplies the normalized value the entry above lacks, so under version 2 "gain" is complete
    // and its 12 agrees with 1.0.
    appendFloat(cut, 1.0f);
    appendEntry(cut, "time", 500.0f, &half);
    // Takes two bytes off the normalized value of "time", so the data ends inside the second
    // entry.
    cut.resize(cut.size() - 2);
    std::vector<uint8_t> missingEntries = header(2, 3);
    std::vector<uint8_t> longPayload = header(2, 0);
    appendU32(longPayload, 10);
    longPayload.insert(longPayload.end(), {9, 9, 9});
    // Two of the four bytes a payload length needs.
    std::vector<uint8_t> shortLength = header(2, 0);
    shortLength.insert(shortLength.end(), {1, 0});

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
        float gain;
        bool payload;
    };
    // Damage in the header or the entries refuses the chunk, but entries read before the damage
    // stay applied, which is why Gain ends at 1 in the cut case. Damage in the payload costs the
    // payload alone: the chunk is accepted and the plug-in is not called.
    const Case cases[] = {
        {"empty", {}, false, 0.5f, false},
        {"shorter than the header", {'Q', 'O', 'R', 'P', 2, 0, 0}, false, 0.5f, false},
        {"wrong magic", wrongMagic, false, 0.5f, false},
        {"cut inside an entry keeps the earlier ones", cut, false, 1.0f, false},
        {"fewer entries than announced", missingEntries, false, 0.5f, false},
        {"payload longer than the rest", longPayload, true, 0.5f, false},
        {"no room for the payload length", shortLength, true, 0.5f, false},
    };
    for (const Case& c : cases) {
        reopen({});
        EXPECT_EQ(host.setChunk(c.bytes), c.accepted) << c.what;
        EXPECT_EQ(host.getParameter(Gain), c.gain) << c.what;
        EXPECT_EQ(plugin->loadStateCalls > 0, c.payload) << c.what;
        // The reset request follows acceptance, so the cut chunk requests none even though it has
        // changed Gain.
        EXPECT_EQ(qor::PluginTestAccess::host(*plugin).resetRequested.load(), c.accepted) << c.what;
    }
    EXPECT_EQ(host.dispatch(vst::op::SetChunk, 0, 100, nullptr), 0);
    std::vector<uint8_t> valid = header(2, 0);
    EXPECT_EQ(host.dispatch(vst::op::SetChunk, 0, -1, valid.data()), 0) << "a negative size";
    // The same bytes with their true size are accepted, so the refusal above was due to the size
    // and not to the content.
    EXPECT_EQ(host.dispatch(vst::op::SetChunk, 0, static_cast<intptr_t>(valid.size()), valid.data()), 1);
}

// ---- pins ----

TEST_F(Dispatcher, PinProperties) {
    struct Case {
        bool output;
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
    };
    // Indexes count from 0 and labels from 1. The first pin of either pair has one flag bit more
    // than the second.
    const Case cases[] = {{false, 0, "In 1", "In1", 3}, {false, 1, "In 2", "In2", 1},
                          {true, 0, "Out 1", "Out1", 3}, {true, 1, "Out 2", "Out2", 1}};
    for (const Case& c : cases) {
        vst::PinProperties pin;
        // Filled with a non-zero pattern, so a field the plug-in leaves unwritten, or a label
        // without its terminator, does not pass for a correct zero.
        std::memset(&pin, 0x55, sizeof pin);
        ASSERT_EQ(c.output ? host.outputProperties(c.index, pin) : host.inputProperties(c.index, pin), 1);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 0);
    }
    vst::PinProperties pin;
    // 2 is one past the last input, and -1 lies before the first output.
    EXPECT_EQ(host.inputProperties(2, pin), 0);
    EXPECT_EQ(host.outputProperties(-1, pin), 0);
    EXPECT_EQ(host.dispatch(vst::op::GetInputProperties, 0, 0, nullptr), 0);
}

TEST_F(Dispatcher, PrecisionAndVersion) {
    // The value 0 asks for single precision and is accepted; 1 asks for double precision and is
    // declined.
    EXPECT_EQ(host.dispatch(vst::op::SetProcessPrecision, 0, 0), 1);
    EXPECT_EQ(host.dispatch(vst::op::SetProcessPrecision, 0, 1), 0);
    EXPECT_EQ(host.vstVersion(), 2400);
    EXPECT_EQ(host.category(), vst::category::Effect);
    EXPECT_EQ(host.canBeAutomated(Gain), 1);
    EXPECT_EQ(host.canBeAutomated(5), 0);
    // Altered after opening, so the 0 below shows that the flag is read at the time of the
    // question.
    qor::PluginTestAccess::parameter(*plugin, Gain).automatable = false;
    EXPECT_EQ(host.canBeAutomated(Gain), 0);
}

}  // namespace
