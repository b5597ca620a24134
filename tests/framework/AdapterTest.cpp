// The audio callback adapter, seen from a recording plug-in: when prepare and
// reset run, what process receives (MIDI, transport, outputs) and what leaves
// for the host, under flush-to-zero.
#include <gtest/gtest.h>

#include "tests/support/PluginTestAccess.h"

#include <cmath>
#include <limits>

#include "RecordingPlugin.h"

namespace {

using gnasher::VstHost;
using testplugin::RecordingPlugin;
namespace vst = qor::vst;

// Plays the host's part against a plug-in that logs its calls, and checks the order, arguments and
// buffers it was given. A test sets rate, block size, events or time on `host`, then drives
// resume(), suspend() and process(); `plugin` keeps a call list and a copy of what each processed
// block received, and the assertions read these afterwards. Prepare runs at a resume or, failing
// that, at the first block, and a preparation that still fits is reused. A reset follows a resume
// or an accepted chunk, so the sequence of host calls in a test decides the expected list.
class Adapter : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so tests may use `plugin`
    // without checking it for null.
    void SetUp() override {
        plugin = testplugin::open(host);
        ASSERT_NE(plugin, nullptr) << host.lastError();
    }

    // One block of `frames` with silent inputs and outputs poisoned with 7.
    void block(int32_t frames) { host.process(inputs(frames), outputs, frames, 7.0f); }

    // Two equal channels, filled with 0.25 unless the caller gives another value. `frames` must
    // not be negative: the cast to size_t would turn -1 into an enormous length.
    static std::vector<std::vector<float>> inputs(int32_t frames, float value = 0.25f) {
        return {std::vector<float>(static_cast<size_t>(frames), value),
                std::vector<float>(static_cast<size_t>(frames), value)};
    }

    // Needs at least one processed block, since back() on an empty container is undefined. Call it
    // again after a further block() rather than keeping the reference, which still means the
    // earlier block and may dangle once the container grows.
    const testplugin::BlockCopy& lastBlock() const { return plugin->blocks.back(); }

    VstHost host;
    // Not freed by the fixture: the object lives until the host closes the effect. A test that
    // opens another plug-in on `host` must replace this pointer too.
    RecordingPlugin* plugin = nullptr;
    std::vector<std::vector<float>> outputs;
};

using Names = std::vector<std::string>;

TEST_F(Adapter, FirstBlockWithoutResumePreparesWithTheInitialBlockSizeAndDoesNotReset) {
    block(64);
    EXPECT_EQ(plugin->callNames(), (Names{"prepare", "process"}));
    // The block is 64 frames long, but the preparation covers the largest size announced so far,
    // which is 128 before the host sets one. A shorter block does not lower it.
    EXPECT_EQ(plugin->calls[0].frames, 128);
    EXPECT_EQ(plugin->calls[0].sampleRate, 44100.0);
    EXPECT_EQ(plugin->calls[1].frames, 64);
}

TEST_F(Adapter, BlockSizeZeroPreparesWithTheFirstBlocksLength) {
    // A size of 0 gives prepare nothing to size for, so the length of the first block, 256, takes
    // its place.
    host.setBlockSize(0);
    block(256);
    ASSERT_EQ(plugin->callNames(), (Names{"prepare", "process"}));
    EXPECT_EQ(plugin->calls[0].frames, 256);
}

TEST_F(Adapter, LongerBlockIsProcessedWholeAndOnlyRaisesTheBlockSize) {
    host.resume();
    // Four times the 128 frames prepared for. The block still arrives as one process call of 512
    // instead of several pieces, and prepare does not run in the middle of playback.
    block(512);
    EXPECT_EQ(plugin->callNames(), (Names{"prepare", "reset", "process"}));
    EXPECT_EQ(plugin->calls.back().frames, 512);
    EXPECT_EQ(qor::PluginTestAccess::host(*plugin).maxBlockSize, 512);
    block(512);
    // The four calls are prepare, reset, process, process. The raised size is remembered but does
    // not by itself invalidate the preparation.
    EXPECT_EQ(plugin->calls.size(), 4u);  // no new prepare
    // The new rate makes the next resume prepare again, and that is when the raised size of 512
    // reaches the plug-in. The list grows from four calls to six: a prepare at index 4 and its
    // reset at index 5.
    host.setSampleRate(48000.0f);
    host.resume();
    ASSERT_EQ(plugin->calls.size(), 6u);
    EXPECT_EQ(plugin->calls[4].what, "prepare");
    EXPECT_EQ(plugin->calls[4].frames, 512);
    EXPECT_EQ(plugin->calls[4].sampleRate, 48000.0);
    EXPECT_EQ(plugin->calls[5].what, "reset");
}

TEST_F(Adapter, ResumePreparesOnceAndResetsEveryTime) {
    host.setSampleRate(96000.0f);
    host.setBlockSize(300);
    host.resume();
    host.suspend();
    // Neither rate nor block size has changed since the first resume, so this one adds a reset but
    // no prepare.
    host.resume();
    block(300);
    EXPECT_EQ(plugin->callNames(), (Names{"prepare", "reset", "reset", "process"}));
    EXPECT_EQ(plugin->calls[0].frames, 300);
    EXPECT_EQ(plugin->calls[0].sampleRate, 96000.0);
    EXPECT_EQ(lastBlock().block.sampleRate, 96000.0);
}

// A prepare that throws (memory refused, a rate the plug-in cannot size for):
// from then on every block writes silence, also in place, without calling
// the plug-in, and only a resume prepares again, however the rate changes.
TEST_F(Adapter, FailedPrepareSilencesEveryBlockUntilAResumePreparesAgain) {
    // The failure can strike in two places, inside resume() or inside the first process() when no
    // resume came before. Both must end in the same silent state, so the whole scenario runs once
    // for each.
    for (bool resumed : {true, false}) {
        SCOPED_TRACE(resumed ? "failed at the resume" : "failed at the first block of a host that never resumes");
        VstHost fresh;
        RecordingPlugin* p = testplugin::open(fresh);
        ASSERT_NE(p, nullptr);
        // One failure is armed, so the second prepare, after the later resume, succeeds.
        p->failingPrepares = 1;
        // No buffer starts at zero: the inputs hold 0.5 and the outputs 7. Zeros at the end
        // therefore prove that silence was written, not merely that the plug-in was left out.
        std::vector<float> left(64, 0.5f), right(64, 0.5f), outL(64, 7.0f), outR(64, 7.0f);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outL.data(), outR.data()};
        if (resumed) fresh.resume();
        for (int b = 0; b < 3; ++b) {
            fresh.process(in, out, 64);
            // The same pointers serve as input and output, so silence overwrites the 0.5 in `left`
            // and `right`. That is why the input buffers are expected to be zero below.
            fresh.process(in, in, 64);  // in place
            // Changed between the second and third pass, so that one more pass runs with a new
            // rate pending. It must not trigger a prepare; the rate shows up in the prepare of the
            // later resume.
            if (b == 1) fresh.setSampleRate(48000.0f);
        }
        // The failed prepare is logged as well, hence one entry. No reset follows it, even in the
        // run where resume() was the caller.
        EXPECT_EQ(p->callNames(), (Names{"prepare"})) << "no retry and no process on the audio thread";
        EXPECT_EQ(outL, std::vector<float>(64, 0.0f));
        EXPECT_EQ(outR, std::vector<float>(64, 0.0f));
        EXPECT_EQ(left, std::vector<float>(64, 0.0f));
        EXPECT_EQ(right, std::vector<float>(64, 0.0f));
        fresh.resume();
        fresh.process(in, out, 64);
        // The first entry is the failed attempt; the other three come from the resume and the
        // block after it.
        EXPECT_EQ(p->callNames(), (Names{"prepare", "prepare", "reset", "process"}));
        EXPECT_EQ(p->calls[1].sampleRate, 48000.0);
    }
}

// Rates outside what the plug-in serves are refused like those at or below
// 0: the previous rate stays, and so does the preparation for it.
TEST_F(Adapter, RatesThePluginDoesNotServeKeepThePreviousRate) {
    // The limits are written straight into the description of the open plug-in, before the first
    // rate is set, so the checks below run against 8000 to 768000.
    qor::PluginTestAccess::description(*plugin).lowestSampleRate = 8000.0;
    qor::PluginTestAccess::description(*plugin).highestSampleRate = 768000.0;
    host.setSampleRate(48000.0f);
    host.resume();
    // 7999 and 768001 lie one hertz outside the limits, and a float holds both exactly. NaN is the
    // awkward one: each ordered comparison with it is false, so a test of the form "below the
    // lowest or above the highest" would let it through.
    const float refused[] = {0.0f, -48000.0f, 1.0f, 7999.0f, 768001.0f, 1e8f, 3e9f,
                             std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float rate : refused) {
        host.setSampleRate(rate);
        EXPECT_EQ(qor::PluginTestAccess::host(*plugin).sampleRate, 48000.0) << rate;
    }
    // Both limits belong to the served range. These two rates are accepted but no resume follows,
    // so they leave no prepare in the call list.
    for (float rate : {8000.0f, 768000.0f}) {
        host.setSampleRate(rate);
        EXPECT_EQ(qor::PluginTestAccess::host(*plugin).sampleRate, rate);
    }
    // Although the plug-in was last prepared for 48000, the accepted rates in between have dropped
    // that preparation, so the resume below prepares again.
    host.setSampleRate(48000.0f);
    host.resume();
    host.setSampleRate(6e8f);
    host.resume();  // still prepared for 48000: no new prepare
    block(16);
    // In pairs: the first resume, then the resume after the accepted rates, both with prepare and
    // reset. The resume after the refused 6e8 adds a lone reset, and the block adds process.
    EXPECT_EQ(plugin->callNames(), (Names{"prepare", "reset", "prepare", "reset", "reset", "process"}));
    EXPECT_EQ(plugin->calls[2].sampleRate, 48000.0);
    EXPECT_EQ(lastBlock().block.sampleRate, 48000.0);
}

TEST_F(Adapter, AcceptedChunkResetsBeforeTheNextBlockOnly) {
    host.resume();
    const std::vector<uint8_t> chunk = host.getChunk();
    // Accepting the chunk only marks a reset as due. The first block carries it out before process
    // and clears the mark, so the second block goes straight to process.
    ASSERT_TRUE(host.setChunk(chunk));
    block(32);
    block(32);
    EXPECT_EQ(plugin->callNames(), (Names{"prepare", "reset", "reset", "process", "process"}));
}

TEST_F(Adapter, BlocksOfNoFramesAreIgnored) {
    // Zero and negative counts both return before anything else happens: the buffers keep their
    // 3.0, and not even the prepare due at a first block runs.
    for (int32_t frames : {0, -4}) {
        std::vector<float> left(8, 3.0f), right(8, 3.0f);
        float* channels[2] = {left.data(), right.data()};
        host.process(channels, channels, frames);
        EXPECT_EQ(left, std::vector<float>(8, 3.0f));
    }
    EXPECT_TRUE(plugin->calls.empty());
}

TEST_F(Adapter, OutputsAreClearedUnlessSharedWithAnInput) {
    block(16);
    // block() filled the outputs with 7 beforehand, so zeros on entry come from the adapter and
    // not from fresh memory.
    EXPECT_EQ(lastBlock().outputsOnEntry[0], std::vector<float>(16, 0.0f));
    EXPECT_EQ(lastBlock().outputsOnEntry[1], std::vector<float>(16, 0.0f));

    std::vector<float> left(16, 0.5f), right(16, -0.5f), other(16, 9.0f);
    float* ins[2] = {left.data(), right.data()};
    // Clearing this output would wipe the second input before the plug-in reads it, so it must
    // arrive with -0.5 intact. `other` is shared with no input and goes from 9 to 0.
    float* outs[2] = {right.data(), other.data()};  // first output shares the second input
    host.process(ins, outs, 16);
    EXPECT_EQ(lastBlock().outputsOnEntry[0], std::vector<float>(16, -0.5f));
    EXPECT_EQ(lastBlock().outputsOnEntry[1], std::vector<float>(16, 0.0f));

    float* nullOuts[2] = {nullptr, other.data()};
    // Poisoned again because the previous call has already cleared it. The channel after the null
    // one must still be handled, so the null may not end the loop over the outputs.
    other.assign(16, 9.0f);
    plugin->blocks.clear();
    host.process(ins, nullOuts, 16);  // a null channel is skipped, not written
    EXPECT_EQ(other, std::vector<float>(16, 0.0f));
}

// ---- MIDI ----

TEST_F(Adapter, MidiIsSortedStablyAndKeptInsideTheBlock) {
    // Offsets arrive as 10, 3, 600, 3 and -5. In a block of 512 frames, 600 becomes 511 and -5
    // becomes 0, which sorts to 0, 3, 3, 10, 511. The two at 3 keep their order of arrival,
    // note-on 0x90 before controller 0xB0; swapping such pairs could change what is heard.
    const std::vector<vst::MidiEvent> events = {
        VstHost::midiEvent(10, 0x90, 60, 100), VstHost::midiEvent(3, 0x90, 64, 90),
        VstHost::midiEvent(600, 0x80, 60, 0),  VstHost::midiEvent(3, 0xB0, 7, 1),
        VstHost::midiEvent(-5, 0xE0, 0, 64)};
    EXPECT_EQ(host.sendEvents(events), 1);
    block(512);
    const auto& midi = lastBlock().midi;
    ASSERT_EQ(midi.size(), 5u);
    const uint32_t frames[] = {0, 3, 3, 10, 511};
    const uint8_t statuses[] = {0xE0, 0x90, 0xB0, 0x90, 0x80};
    for (size_t i = 0; i < midi.size(); ++i) {
        EXPECT_EQ(midi[i].frame, frames[i]) << i;
        EXPECT_EQ(midi[i].status, statuses[i]) << i;
    }
    // Checks that the data bytes moved along with their status byte when the events were sorted.
    EXPECT_EQ(midi[1].data1, 64);
    EXPECT_EQ(midi[1].data2, 90);
    block(512);
    EXPECT_TRUE(lastBlock().midi.empty()) << "messages belong to one block only";
}

TEST_F(Adapter, MidiLengthFollowsTheStatusByte) {
    struct Case {
        uint8_t status;
        uint8_t length;
    };
    // For channel messages the upper half of the status decides and the channel does not matter,
    // hence 0xB5 and 0xD3 among the cases. From 0xF0 upwards the whole byte decides.
    const Case cases[] = {{0x90, 3}, {0x80, 3}, {0xA0, 3}, {0xB5, 3}, {0xC0, 2}, {0xD3, 2}, {0xE0, 3},
                          {0xF0, 1}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF8, 1}, {0xFF, 1}};
    std::vector<vst::MidiEvent> events;
    // All events share offset 0, so the stable order keeps message i paired with cases[i] in the
    // loop below.
    for (const Case& c : cases) events.push_back(VstHost::midiEvent(0, c.status, 1, 2));
    host.sendEvents(events);
    block(8);
    const auto& midi = lastBlock().midi;
    ASSERT_EQ(midi.size(), std::size(cases));
    // The unary plus promotes the uint8_t to int; without it the stream would print a raw
    // character instead of a hex number.
    for (size_t i = 0; i < midi.size(); ++i) EXPECT_EQ(midi[i].length, cases[i].length) << std::hex << +cases[i].status;
}

TEST_F(Adapter, QueueHoldsAtMost1024AndSkipsOtherEvents) {
    std::vector<vst::MidiEvent> events(1030, VstHost::midiEvent(1, 0x90, 1, 1));
    // One of the 1030 events is of another type and is skipped, which leaves 1029 for 1024 places.
    // The last five are dropped, and the host is still answered 1.
    events[0].type = vst::eventType::SysEx;
    EXPECT_EQ(host.sendEvents(events), 1);
    EXPECT_EQ(qor::PluginTestAccess::host(*plugin).midiIn.count, 1024);
    // A null event list is answered like any other and leaves the queue as it was: the block below
    // still sees 1024 messages.
    EXPECT_EQ(host.dispatch(vst::op::ProcessEvents, 0, 0, nullptr), 1);
    block(8);
    EXPECT_EQ(lastBlock().block.midiEventCount, 1024);
}

TEST_F(Adapter, ResumeEmptiesTheMidiQueue) {
    // Queued before the resume, so it belongs to the time before playback restarted and must not
    // sound in the first block after it.
    host.sendEvents({VstHost::midiEvent(0, 0x90, 1, 1)});
    host.resume();
    block(8);
    EXPECT_TRUE(lastBlock().midi.empty());
}

TEST_F(Adapter, OutgoingMidiReachesTheHostOnlyWhenThePluginSendsMidi) {
    for (bool sends : {false, true}) {
        // Opens a second plug-in on the same host, since the option is fixed at construction;
        // `plugin` must follow or it would point at the old object.
        plugin = testplugin::open(host, {.sendsMidi = sends});
        ASSERT_NE(plugin, nullptr);
        plugin->midiToSend = {{5, 0x90, 60, 100, 3}, {9, 0x80, 60, 0, 3}};
        block(32);
        const std::vector<vst::MidiEvent> sent = host.sentMidi();
        if (!sends) {
            EXPECT_TRUE(sent.empty());
            // The queue was filled by the plug-in, yet the host is not called at all, not even
            // with an empty list.
            EXPECT_EQ(host.outgoingEventCallCount(), 0);
            continue;
        }
        ASSERT_EQ(sent.size(), 2u);
        // Both messages travel in a single call to the host.
        EXPECT_EQ(host.outgoingEventCallCount(), 1);
        EXPECT_EQ(sent[0].type, vst::eventType::Midi);
        EXPECT_EQ(sent[0].byteSize, 32);
        EXPECT_EQ(sent[0].deltaFrames, 5);
        EXPECT_EQ(sent[1].deltaFrames, 9);
        EXPECT_EQ(sent[0].midiData[0], 0x90);
        EXPECT_EQ(sent[0].midiData[1], 60);
        EXPECT_EQ(sent[0].midiData[2], 100);
        EXPECT_EQ(sent[0].midiData[3], 0);
        // The queue is emptied after delivery; otherwise the next block would send the same two
        // notes again.
        EXPECT_EQ(qor::PluginTestAccess::host(*plugin).midiOut.count, 0);
    }
}

// ---- transport ----

TEST_F(Adapter, TransportDefaultsWithoutTimeInfo) {
    block(8);
    const qor::ProcessBlock& b = lastBlock().block;
    EXPECT_EQ(host.lastTimeRequestMask(), 0x3E00);
    EXPECT_GE(host.timeRequestCount(), 1);
    EXPECT_FALSE(b.hasTimeInfo);
    // Without time information the block still carries usable values, 120 beats per minute in 4/4
    // from position 0, while the flags tell the plug-in that none of them came from the host.
    EXPECT_FALSE(b.playing || b.recording || b.cycleActive || b.tempoValid || b.ppqValid);
    EXPECT_EQ(b.tempo, 120.0);
    EXPECT_EQ(b.ppqPosition, 0.0);
    EXPECT_EQ(b.samplePosition, 0.0);
    EXPECT_EQ(b.timeSigNumerator, 4);
    EXPECT_EQ(b.timeSigDenominator, 4);
}

vst::TimeRecord timeRecord(int32_t flags) {
    // Each value set here differs from the default a block has without time information, such as
    // 93 against 120 or 7/8 against 4/4. A field copied without its flag therefore shows up in the
    // comparison.
    vst::TimeRecord time{};
    time.samplePos = 12345.0;
    time.sampleRate = 48000.0;
    time.ppqPos = 17.5;
    time.tempo = 93.0;
    time.barStartPos = 16.0;
    time.cycleStartPos = 8.0;
    time.cycleEndPos = 24.0;
    time.timeSigNumerator = 7;
    time.timeSigDenominator = 8;
    time.flags = flags;
    return time;
}

TEST_F(Adapter, TransportReadsOnlyTheFieldsMarkedValid) {
    using namespace vst::timeFlag;
    struct Case {
        const char* what;
        int32_t flags;
        double tempo, ppq, barStart, cycleStart, cycleEnd;
        int32_t numerator, denominator;
        bool playing, recording, cycle;
    };
    // The order matters, because one plug-in runs through all the cases. "nothing valid" must fall
    // back to 120 after the 93 before it, and the last case must lose the 7/8 and the cycle from 8
    // to 24 that "everything" had set.
    const Case cases[] = {
        {"tempo only", TempoValid, 93.0, 0.0, 0.0, 0.0, 0.0, 4, 4, false, false, false},
        {"nothing valid", 0, 120.0, 0.0, 0.0, 0.0, 0.0, 4, 4, false, false, false},
        {"everything", TempoValid | PpqPosValid | BarsValid | CyclePosValid | TimeSigValid | Playing | Recording |
                           CycleActive,
         93.0, 17.5, 16.0, 8.0, 24.0, 7, 8, true, true, true},
        {"positions, playing", PpqPosValid | BarsValid | Playing, 120.0, 17.5, 16.0, 0.0, 0.0, 4, 4, true, false,
         false},
    };
    for (const Case& c : cases) {
        host.setTimeInfo(timeRecord(c.flags));
        block(8);
        const qor::ProcessBlock& b = lastBlock().block;
        EXPECT_TRUE(b.hasTimeInfo) << c.what;
        EXPECT_EQ(b.tempo, c.tempo) << c.what;
        EXPECT_EQ(b.tempoValid, (c.flags & TempoValid) != 0) << c.what;
        EXPECT_EQ(b.ppqValid, (c.flags & PpqPosValid) != 0) << c.what;
        EXPECT_EQ(b.ppqPosition, c.ppq) << c.what;
        EXPECT_EQ(b.barStartPosition, c.barStart) << c.what;
        EXPECT_EQ(b.cycleStart, c.cycleStart) << c.what;
        EXPECT_EQ(b.cycleEnd, c.cycleEnd) << c.what;
        EXPECT_EQ(b.timeSigNumerator, c.numerator) << c.what;
        EXPECT_EQ(b.timeSigDenominator, c.denominator) << c.what;
        EXPECT_EQ(b.playing, c.playing) << c.what;
        EXPECT_EQ(b.recording, c.recording) << c.what;
        EXPECT_EQ(b.cycleActive, c.cycle) << c.what;
        EXPECT_EQ(b.samplePosition, 12345.0) << c.what << ": the sample position is always copied";
    }
    // Once the host stops giving a time record, the block returns to the defaults instead of
    // repeating the last known time.
    host.clearTimeInfo();
    block(8);
    EXPECT_FALSE(lastBlock().block.hasTimeInfo);
    EXPECT_EQ(lastBlock().block.tempo, 120.0);
}

// ---- flush-to-zero ----

#if defined(__x86_64__) || defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP))
TEST_F(Adapter, FlushToZeroHoldsDuringTheCallAndIsRestoredOnEveryPath) {
#if defined(__x86_64__)
    const unsigned bits = 0x8040u;  // MXCSR flush-to-zero and denormals-are-zero
    // All bits are compared on this platform, the sticky exception flags of MXCSR included.
    const unsigned control = ~0u;
#else
    const unsigned bits = 1u << 24;  // FPCR / FPSCR flush-to-zero
    // Floating-point comparisons alter the condition flags, so an unmasked comparison could fail
    // although the control bits were restored.
    const unsigned control = 0x07FFFF00u;  // without FPSCR's condition and sticky status flags
#endif
    // Taken before the first block as the reference. If flush-to-zero were already on, the checks
    // below could not tell a restored state from one left switched on.
    const unsigned before = testplugin::BlockCopy::read() & control;
    ASSERT_EQ(before & bits, 0u) << "the test expects the default control state";
    // The normal return comes first, then the exit through an exception; the control state has to
    // be restored on both.
    for (bool throws : {false, true}) {
        plugin->throwInProcess = throws;
        block(8);  // an exception from process does not reach the host
        EXPECT_EQ(lastBlock().controlState & bits, bits);
        EXPECT_EQ(lastBlock().denormalProduct, 0.0f);
        EXPECT_EQ(testplugin::BlockCopy::read() & control, before);
    }
    // volatile keeps the compiler from working out the product in advance, under its own rules.
    // The result, 1e-40, lies below the smallest normal float of about 1.18e-38, so it is above
    // zero only while denormals are kept.
    volatile float tiny = 1e-30f;
    EXPECT_GT(tiny * 1e-10f, 0.0f) << "denormals are back outside the call";
}
#endif

}  // namespace
