// Sample rates a host may set, through the plug-in file, each in a child
// process under a 4 GB address-space limit (a device's memory): the resume
// returns within a generous bound, every block is written and finite, the
// audio callback allocates nothing after the first block, and a rate the
// plug-in does not serve (below 8 kHz or above 768 kHz) is refused the way a
// rate of 0 is: the previous rate stays, which the echo's first repeat shows
// (it comes an eighth of a second of that rate after the click).
#include "AllocationHooks.h"
#include "host/VstHost.h"
#include "sounds/PatchSettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace gnasher::realtime {
namespace {

using testing::ChildResult;

// Runs `body` in a child process under `addressSpace` bytes of address space;
// exit code 0 when it returned true, 2 when the limit could not be set.
ChildResult inLimitedChild(rlim_t addressSpace, const std::function<bool()>& body) {
    return testing::inChildProcess([&] {
        const rlimit limit{addressSpace, addressSpace};
        if (addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        return body();
    });
}

// A single echo repeat of a quarter beat (an eighth of a second at the
// default 120 bpm) and nothing else wet.
PatchSettings echoOnly() {
    PatchSettings p = kInitialSettings;
    p[setting::DlyMix] = 1.0f;
    p[setting::DlyRev] = 1.0f;
    p[setting::Repeats] = 0.0f;
    p[setting::PingPong] = 0.0f;
    p[setting::Div] = 0.0f;
    p[setting::RevMix] = 0.0f;
    p[setting::Room] = 0.0f;
    p[setting::ChoMix] = 0.0f;
    p[setting::HarmMix] = 0.0f;
    p[setting::OctMix] = 0.0f;
    p[setting::Drive] = 0.05f;
    return p;
}

size_t peakIndex(const std::vector<float>& x, size_t from, size_t to) {
    size_t best = from;
    for (size_t i = from; i < to && i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

constexpr double kPreviousRate = 48000.0;
// A resume that sizes gigabytes of lines takes many seconds; a sound one takes
// milliseconds. The bound leaves room for a loaded machine, and for qemu, which
// runs the response and capture set-up many times slower.
constexpr double kResumeBoundSeconds = testing::kUnderEmulator ? 15.0 : 1.5;

// The child's part for one rate; prints what it found and what went wrong.
bool playAtRate(double rate, bool served) {
    VstHost host;
    if (!host.open(GNASHER_PLUGIN_PATH)) return false;
    host.setSampleRate(static_cast<float>(kPreviousRate));
    host.setBlockSize(256);
    host.resume();
    host.setSampleRate(static_cast<float>(rate));
    host.setBlockSize(256);
    const auto start = std::chrono::steady_clock::now();
    host.resume();
    const double resumeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<uint8_t> chunk = host.getChunk();
    const PatchSettings patch = echoOnly();
    std::memcpy(chunk.data() + chunk.size() - sizeof(patch), patch.data(), sizeof(patch));
    if (!host.setChunk(chunk)) return false;

    const double expectedRate = served ? static_cast<double>(static_cast<float>(rate)) : kPreviousRate;
    const size_t frames = static_cast<size_t>(expectedRate * 0.2);
    std::vector<float> in(256), outL(frames + 256), outR(frames + 256);
    long notWritten = 0;
    uint64_t allocations = 0;
    for (size_t at = 0; at < frames; at += 256) {
        for (size_t i = 0; i < 256; ++i) in[i] = at + i >= 100 && at + i < 104 ? 0.5f : 0.0f;
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data() + at, outR.data() + at};
        std::fill(outL.begin() + static_cast<long>(at), outL.begin() + static_cast<long>(at) + 256, NAN);
        std::fill(outR.begin() + static_cast<long>(at), outR.begin() + static_cast<long>(at) + 256, NAN);
        const uint64_t calls = countAllocations([&] { host.process(inputs, outputs, 256); });
        if (at > 0) allocations += calls;
        for (size_t i = at; i < at + 256; ++i)
            if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) ++notWritten;
    }
    outL.resize(frames);
    const size_t dry = peakIndex(outL, 0, 2000);
    const size_t repeat = peakIndex(outL, dry + static_cast<size_t>(expectedRate * 0.0625), frames);
    const double echoSeconds = static_cast<double>(repeat - dry) / expectedRate;
    std::fprintf(stderr, "[rates] %.0f Hz: resume %.3f s, played at %.0f Hz (echo %.4f s), %ld samples not finite, %llu allocations\n",
                 rate, resumeSeconds, expectedRate, echoSeconds, notWritten,
                 static_cast<unsigned long long>(allocations));
    bool ok = true;
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "FAULT at %.0f Hz: %s\n", rate, what);
        ok = false;
    };
    if (resumeSeconds > kResumeBoundSeconds) fail("resume too slow");
    if (notWritten != 0) fail("output not written or not finite");
    if (allocations != 0) fail("the audio callback allocated");
    if (std::fabs(echoSeconds - 0.125) > 0.002) fail("the echo does not repeat at the rate the plug-in should play");
    return ok;
}

TEST(RateTable, EveryRateResumesPlaysFiniteAndAllocatesNothingRefusedOnesKeepThePreviousRate) {
    struct Case {
        double rate;
        bool served;
    };
    const Case cases[] = {{1.0, false},      {100.0, false},    {749.0, false}, {751.0, false},
                          {4000.0, false},   {8000.0, true},    {384000.0, true}, {768000.0, true},
                          {1e8, false},      {6e8, false},      {3e9, false}};
    // A 32-bit process has no more to limit; qemu-user reserves the guest's
    // whole address space up front, so under the emulator no limit is set.
    const rlim_t kDeviceMemory = sizeof(rlim_t) > 4 && !testing::kUnderEmulator
                                     ? static_cast<rlim_t>(uint64_t{4} << 30)
                                     : RLIM_INFINITY;
    for (const Case& c : cases) {
        if (testing::kUnderEmulator && c.rate > 100000.0 && c.served) continue;  // minutes of audio in qemu
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz");
        const ChildResult r = inLimitedChild(kDeviceMemory, [&] { return playAtRate(c.rate, c.served); });
        std::fputs(r.errors.c_str(), stdout);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
    }
}

}  // namespace
}  // namespace gnasher::realtime
