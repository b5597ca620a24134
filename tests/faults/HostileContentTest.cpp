// Content files a player or a damaged card may leave in the plug-in folder,
// through the built plug-in file, each in a child process with a deadline: a
// long recording or a huge sparse file as the user's cabinet response loads
// its head quickly in little memory, also under a device's address-space
// limit; a device file (/dev/zero, /dev/urandom) or a FIFO in place of a
// capture, a cabinet response or the "plugin.json" anchor never stalls the
// resume and counts as missing, with the line a missing file gives.
// 64-bit file sizes on 32-bit ARM too: the huge files are 2 GiB.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cabinet/CabIr.h"
#include "engine/CapturePath.h"
#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"

namespace gnasher {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;

constexpr int kCabIrPage = 7;
constexpr int kUserSlot = 7;
constexpr double kResumeBoundSeconds = 10.0;  // generous: the loads take milliseconds
constexpr double kDeadlineSeconds = 5.0;      // a child still running then is stuck
constexpr long kResidentBoundKb = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A card with the plug-in folder Card/Amp: the factory captures and responses in
// its content. The library may be copied into Amp/VST, so that the folder is
// found from the library's place (the anchor search) rather than named.
struct Card {
    fs::path base, plugin, content;
    Card() {
        char pattern[] = "/tmp/gnasher-hostile-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        base = pattern;
        plugin = base / "Card" / "Amp";  // the diagnostics root is the plug-in folder's grandparent: base
        content = plugin / "Content";
        fs::create_directories(content);
        const fs::path source = fs::path(GNASHER_SOURCE_DIR) / "content";
        fs::copy(source / "CabIR", content / "CabIR", fs::copy_options::recursive);
        fs::copy(source / "Captures", content / "Captures", fs::copy_options::recursive);
    }
    ~Card() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    std::string copiedLibrary() const {
        fs::create_directories(plugin / "VST");
        const fs::path library = plugin / "VST" / fs::path(GNASHER_PLUGIN_PATH).filename();
        fs::copy_file(GNASHER_PLUGIN_PATH, library, fs::copy_options::overwrite_existing);
        return library.string();
    }
};

void put16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A 24-bit stereo 48 kHz WAV file of `fileBytes` bytes whose first quarter
// second is a decaying noise burst (a usable response) and whose rest is a
// hole in the file: the size of a long recording, written in no time.
void writeLongWav(const fs::path& path, uint64_t fileBytes) {
    std::vector<unsigned char> b;
    const uint32_t dataBytes = static_cast<uint32_t>(fileBytes - 44);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, dataBytes + 36);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, 2);
    put32(b, 48000);
    put32(b, 48000 * 6);
    put16(b, 6);
    put16(b, 24);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataBytes);
    std::mt19937 rng(5);
    std::normal_distribution<double> g(0.0, 1.0);
    for (int i = 0; i < 12000; ++i) {
        const double v = i == 0 ? 0.9 : 0.3 * g(rng) * std::exp(-i / 300.0);
        const int32_t q = static_cast<int32_t>(std::lround(std::clamp(v, -1.0, 1.0) * 8388607.0));
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < 3; ++k) b.push_back(static_cast<unsigned char>(q >> (8 * k)));
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(fileBytes)), 0);
    close(fd);
}

// "RIFF", "WAVE", then nothing but zero bytes: the chunk walk meets one
// empty chunk after the other and never a "data" chunk.
void writeEmptyChunks(const fs::path& path, uint64_t fileBytes) {
    const unsigned char head[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head, sizeof head), static_cast<ssize_t>(sizeof head));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(fileBytes)), 0);
    close(fd);
}

// Forgets the peak resident size so far (the parent's pages count in a fork).
void resetPeakResident() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Played {
    double resumeSeconds = 0.0;
    long peakKb = 0;
    long notWritten = 0;
    double energy = 0.0;
    std::string slotNames[kCabSlotCount];
};

// Opens the plug-in, resumes at 48 kHz and plays a tone through each cabinet
// slot in turn (IR Mix full), the output poisoned before every block. Without
// the resume (a host that never sends it) the first block prepares.
bool play(const std::string& library, Played& played, int blocksPerSlot = 4, bool resume = true) {
    resetPeakResident();
    VstHost host;
    if (!host.open(library)) return false;
    host.setSampleRate(48000.0f);
    host.setBlockSize(256);
    const auto start = std::chrono::steady_clock::now();
    if (resume) host.resume();
    played.resumeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    played.peakKb = peakResidentKb();
    std::vector<float> in(256), outL(256), outR(256);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    int block = 0;
    auto run = [&] {
        for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(0.02f * float(block * 256 + int(i)));
        std::fill(outL.begin(), outL.end(), NAN);
        std::fill(outR.begin(), outR.end(), NAN);
        host.process(inputs, outputs, 256);
        for (size_t i = 0; i < in.size(); ++i) {
            if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) ++played.notWritten;
            else played.energy += double(outL[i]) * outL[i];
        }
        ++block;
    };
    auto turn = [&](int32_t index, float value) {
        for (float v : {0.0f, 1.0f, value}) {
            host.setParameter(index, v);
            run();
        }
    };
    host.setParameter(param::Page, static_cast<float>(kCabIrPage) / 12.0f);
    run();
    turn(param::ControlB, 1.0f);
    for (int slot = 0; slot < kCabSlotCount; ++slot) {
        turn(param::ControlA, static_cast<float>(slot) / 7.0f);
        played.slotNames[slot] = host.parameterDisplay(param::ControlA);
        for (int b = 0; b < blocksPerSlot; ++b) run();
    }
    return true;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs `body` in a child with the deadline, the plug-in folder named (or, when
// empty, found from the library's place) and an address-space limit when
// given; prints the child's report lines.
ChildResult inChild(const std::string& folder, rlim_t addressSpace, const std::function<bool()>& body) {
    const ChildResult r = testing::inChildProcess(
        [&] {
            if (folder.empty()) unsetenv("QOR_PLUGIN_FOLDER");
            else setenv("QOR_PLUGIN_FOLDER", folder.c_str(), 1);
            const rlimit limit{addressSpace, addressSpace};
            if (addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
            return body();
        },
        kDeadlineSeconds);
    std::fputs(r.errors.c_str(), stdout);
    return r;
}

// Checks in the child and reports the figures on standard error.
bool report(const char* name, const Played& p, bool userLoaded, bool boundResident) {
    std::fprintf(stderr, "[content] %s: resume %.3f s, peak resident %.1f MB, User slot \"%s\"\n", name,
                 p.resumeSeconds, p.peakKb / 1024.0, p.slotNames[kUserSlot].c_str());
    bool ok = true;
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "FAULT (%s): %s\n", name, what);
        ok = false;
    };
    if (p.resumeSeconds > kResumeBoundSeconds) fail("resume too slow");
    if (boundResident && p.peakKb > kResidentBoundKb) fail("peak resident memory above 64 MB");
    if (p.notWritten != 0) fail("output not written");
    if (!(p.energy > 1e-3)) fail("silent output: the engine did not prepare");
    if ((p.slotNames[kUserSlot] == "User") != userLoaded) fail("the User slot is not as expected");
    for (int k = 0; k < kUserSlot; ++k)
        if (p.slotNames[k] != kCabSlotNames[static_cast<size_t>(k)]) fail("a factory slot did not load");
    return ok;
}

// qemu's own translation buffers count in the process's resident size, and
// the sanitizer's shadow memory too: the figure is reported, not bound, there.
constexpr bool kResidentMeaningful = !testing::kUnderEmulator && !kSanitized;

TEST(HostileContent, LongAndHugeUserResponsesLoadTheirHeadQuicklyInLittleMemory) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        bool userLoaded;
    };
    // Ten minutes of 24-bit stereo at 48 kHz (173 MB); a 2 GiB file with a
    // data size to match; 2 GiB of zeros after "RIFF" and "WAVE", an empty
    // chunk every 8 bytes and no "data" chunk.
    const Case cases[] = {
        {"10-minute stereo recording", [](const fs::path& p) { writeLongWav(p, 44 + 600ull * 48000 * 6); }, true},
        {"2 GiB sparse file", [](const fs::path& p) { writeLongWav(p, 2ull << 30); }, true},
        {"2 GiB of empty chunks", [](const fs::path& p) { writeEmptyChunks(p, 2ull << 30); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        c.write(card.content / "CabIR" / "User.wav");
        const ChildResult r = inChild(card.plugin.string(), RLIM_INFINITY, [&] {
            Played p;
            return play(GNASHER_PLUGIN_PATH, p) && report(c.name, p, c.userLoaded, kResidentMeaningful);
        });
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(count(r.errors, "[plugin]"), 0) << r.errors;
    }
}

// A device's memory: 450 MB of address space with the long recording (or the
// 2 GiB file) as the user's response. The resume prepares and every block
// plays.
TEST(HostileContent, LongUserResponsesUnderADevicesAddressSpaceLimit) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory cannot run under an address-space limit";
    if (testing::kUnderEmulator) GTEST_SKIP() << "qemu-user maps the guest's address space itself";
    struct Case {
        const char* name;
        uint64_t bytes;
    };
    const Case cases[] = {{"10-minute recording, 450 MB address space", 44 + 600ull * 48000 * 6},
                          {"2 GiB sparse file, 450 MB address space", 2ull << 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        writeLongWav(card.content / "CabIR" / "User.wav", c.bytes);
        const ChildResult r = inChild(card.plugin.string(), rlim_t{450} << 20, [&] {
            Played p;
            return play(GNASHER_PLUGIN_PATH, p, 40) && report(c.name, p, true, true);
        });
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(count(r.errors, "[plugin]"), 0) << r.errors;
    }
}

const std::string kMissingJc = "[plugin] Gnasher: missing A2-Lite capture Captures/jc-a2lite.a2cap; native amp active";

TEST(HostileContent, DeviceFilesAndFifosInPlaceOfContentNeverStallAndCountAsMissing) {
    struct Kind {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Kind kinds[] = {
        {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"/dev/urandom", [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    };
    struct Target {
        const char* file;        // under the plug-in folder
        int missingSlot;         // the cabinet slot that shows "No IR", -1 for none
        std::string line;        // the one line expected, empty for none
    };
    const Target targets[] = {
        {"Content/Captures/jc-a2lite.a2cap", -1, kMissingJc},
        {"Content/CabIR/Bog57.wav", 0, ""},
        {"Content/CabIR/User.wav", kUserSlot, ""},
        {"VST/plugin.json", -1, ""},  // the library's own folder: found there, it would hide the content
        {"Content/Diagnostics.on", -1, ""},  // no session starts
    };
    // A FIFO blocked the open: also where the first audio block prepares.
    struct Run {
        const Kind& kind;
        bool resume;
    };
    const Run runs[] = {{kinds[0], true}, {kinds[1], true}, {kinds[2], true}, {kinds[2], false}};
    for (const Run& run : runs) {
        const Kind& kind = run.kind;
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(kind.name) + " as " + target.file + (run.resume ? "" : ", never resumed"));
            Card card;
            const bool anchor = std::string(target.file) == "VST/plugin.json";
            const std::string library = anchor ? card.copiedLibrary() : GNASHER_PLUGIN_PATH;
            const fs::path path = card.plugin / target.file;
            fs::remove(path);
            kind.make(path);
            const ChildResult r = inChild(anchor ? std::string() : card.plugin.string(), RLIM_INFINITY, [&] {
                Played p;
                if (!play(library, p, 1, run.resume)) return false;
                if (run.resume)
                    std::fprintf(stderr, "[content] %s as %s: resume %.3f s\n", kind.name, target.file, p.resumeSeconds);
                bool ok = p.notWritten == 0 && p.energy > 1e-3;
                for (int k = 0; k < kCabSlotCount; ++k) {
                    const bool missing = k == target.missingSlot || (k == kUserSlot);  // no factory User
                    const std::string expected = missing ? "No IR" : kCabSlotNames[static_cast<size_t>(k)];
                    if (p.slotNames[k] != expected) {
                        std::fprintf(stderr, "FAULT: slot %d shows \"%s\"\n", k, p.slotNames[k].c_str());
                        ok = false;
                    }
                }
                return ok;
            });
            EXPECT_FALSE(r.timedOut) << "the resume stalled";
            EXPECT_EQ(r.exitCode, 0) << r.errors;
            EXPECT_FALSE(fs::exists(card.base / "Gnasher Diagnostics")) << "a session started";
            if (!target.line.empty()) {
                EXPECT_GE(count(r.errors, target.line), 1) << r.errors;
            }
            EXPECT_EQ(count(r.errors, "[plugin]"), target.line.empty() ? 0 : count(r.errors, target.line)) << r.errors;
        }
    }
}

}  // namespace
}  // namespace gnasher
