// Validator checks on the built plug-in file: many instances opened and closed,
// side by side and one after another, and every dispatcher opcode from 0 to
// 127 with null and real buffers, odd indexes and values. Nothing may crash,
// write past the 256 bytes hosts hand out for texts and records, or change the
// effect record; audio afterwards stays clean.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

#include "tests/validator/ValidatorSupport.h"

namespace gnasher::validator {
namespace {

void expectCleanBlocks(VstHost& host, int blocks, int32_t frames) {
    std::vector<float> in = makeSignal(Signal::Noise, static_cast<size_t>(frames));
    std::vector<float> outL(static_cast<size_t>(frames)), outR(static_cast<size_t>(frames));
    SampleAudit audit;
    for (int b = 0; b < blocks; ++b) {
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        host.process(inputs, outputs, frames);
        for (int32_t i = 0; i < frames; ++i) {
            audit.add(outL[static_cast<size_t>(i)]);
            audit.add(outR[static_cast<size_t>(i)]);
        }
    }
    EXPECT_TRUE(audit.clean()) << audit.describe();
}

TEST(ValidatorInstances, ManyOpenedAndClosedOneAfterAnother) {
    for (int i = 0; i < 40; ++i) {
        VstHost host;
        ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
        if (i % 4 == 0) continue;  // some are closed without ever being switched on
        host.setSampleRate(i % 2 ? 44100.0f : 48000.0f);
        host.setBlockSize(64);
        if (i % 3) host.resume();
        expectCleanBlocks(host, 2, 64);
        if (i % 5 == 0) host.suspend();
    }
}

TEST(ValidatorInstances, ManyAliveAtOnceEachWithItsOwnState) {
    std::vector<std::unique_ptr<VstHost>> hosts;
    for (int i = 0; i < 12; ++i) {
        hosts.push_back(std::make_unique<VstHost>());
        ASSERT_TRUE(hosts.back()->open(GNASHER_PLUGIN_PATH)) << hosts.back()->lastError();
        hosts.back()->setSampleRate(48000.0f);
        hosts.back()->setBlockSize(128);
        hosts.back()->resume();
        hosts.back()->setParameter(0, static_cast<float>(i) / 11.0f);
    }
    for (auto& host : hosts) expectCleanBlocks(*host, 2, 128);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(hosts[static_cast<size_t>(i)]->getParameter(0), static_cast<float>(i) / 11.0f);
    // Closed in another order than opened.
    for (size_t i = 0; i < hosts.size(); i += 2) hosts[i]->close();
    for (size_t i = 1; i < hosts.size(); i += 2) expectCleanBlocks(*hosts[i], 1, 128);
}

// Every opcode, with each pointer, index and value of the tables below.
TEST(ValidatorDispatcher, EveryOpcodeWithNullAndRealBuffersAndOddArguments) {
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    host.setSampleRate(48000.0f);
    host.setBlockSize(256);
    host.resume();
    const vst::EffectRecord before = *host.effect();

    constexpr size_t kBuffer = 1024;
    constexpr size_t kHostArea = 256;  // what hosts hand out for a text or a record
    const int32_t indexes[] = {0, 1, 6, 7, -1, 1000, INT_MAX, INT_MIN};
    const intptr_t values[] = {0, 1, 2, -1, 16, 255, INT_MAX, INT_MIN};
    const float opts[] = {0.0f, 1.0f, 48000.0f};
    long calls = 0;
    for (int32_t opcode = 0; opcode < 128; ++opcode) {
        if (opcode == vst::op::Close) continue;  // ends the instance: checked on its own below
        for (bool withBuffer : {false, true}) {
            for (int32_t index : indexes) {
                for (intptr_t value : values) {
                    for (float opt : opts) {
                        // A real host never claims more chunk bytes than it hands over.
                        if (opcode == vst::op::SetChunk && withBuffer && (value < 0 || value > intptr_t(kBuffer))) continue;
                        alignas(16) unsigned char buffer[kBuffer] = {};
                        host.dispatch(opcode, index, value, withBuffer ? buffer : nullptr, opt);
                        ++calls;
                        for (size_t i = kHostArea; i < kBuffer; ++i)
                            if (buffer[i] != 0) {
                                ADD_FAILURE() << "opcode " << opcode << " index " << index << " value " << value
                                              << " wrote byte " << i;
                                break;
                            }
                    }
                }
            }
        }
        // A sane host state again, then audio must be clean whatever came before.
        host.setSampleRate(48000.0f);
        host.setBlockSize(256);
        host.resume();
        expectCleanBlocks(host, 1, 256);
    }
    const vst::EffectRecord& after = *host.effect();
    EXPECT_EQ(after.magic, before.magic);
    EXPECT_EQ(after.dispatcher, before.dispatcher);
    EXPECT_EQ(after.setParameter, before.setParameter);
    EXPECT_EQ(after.getParameter, before.getParameter);
    EXPECT_EQ(after.processReplacing, before.processReplacing);
    EXPECT_EQ(after.numParams, before.numParams);
    EXPECT_EQ(after.numPrograms, before.numPrograms);
    EXPECT_EQ(after.numInputs, before.numInputs);
    EXPECT_EQ(after.numOutputs, before.numOutputs);
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.uniqueID, before.uniqueID);
    EXPECT_EQ(after.object, before.object);
    for (int32_t p = 0; p < kParameterCount; ++p) {
        const float v = host.getParameter(p);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "parameter " << p << " = " << v;
    }
    EXPECT_GT(calls, 40000);
    host.close();
}

// Hosts that play with the rate and block size without the switch-on, or with
// values no device uses: audio goes on, finite.
TEST(ValidatorDispatcher, OddRatesAndBlockSizesThenAudio) {
    struct Case {
        float rate;
        intptr_t blockSize;
    };
    const Case cases[] = {{0.0f, 256},     {-48000.0f, 256}, {1.0f, 1},         {8000.0f, 0},
                          {384000.0f, 4096}, {48000.0f, -5},   {48000.0f, INT_MAX}, {749.0f, 64},
                          {751.0f, 64},     {768000.0f, 512}, {1e8f, 256},       {6e8f, 256},
                          {3e9f, 256},      {4294967296.0f, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " block size " << c.blockSize);
        VstHost host;
        ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
        host.dispatch(vst::op::SetSampleRate, 0, 0, nullptr, c.rate);
        host.dispatch(vst::op::SetBlockSize, 0, c.blockSize);
        host.resume();
        std::vector<float> in = makeSignal(Signal::Noise, 300), outL(300), outR(300);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        SampleAudit audit;
        for (int b = 0; b < 3; ++b) {
            host.process(inputs, outputs, 300);
            for (size_t i = 0; i < 300; ++i) {
                audit.add(outL[i]);
                audit.add(outR[i]);
            }
        }
        EXPECT_EQ(audit.nonFinite, 0) << audit.describe();
    }
}

TEST(ValidatorDispatcher, CloseIsTheLastCall) {
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    host.resume();
    expectCleanBlocks(host, 1, 64);
    host.close();
    host.close();  // the host library refuses a second close itself
    EXPECT_FALSE(host.isOpen());
}

}  // namespace
}  // namespace gnasher::validator
