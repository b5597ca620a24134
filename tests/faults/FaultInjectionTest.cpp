// Faults injected around the built plug-in file, each in a child process of
// its own (the plug-in resolves its folder once per process): missing,
// truncated and corrupted captures and responses, an unreadable content
// folder, a plug-in folder that does not exist, a diagnostics card that is
// read-only, a process that may not start threads, a host that never
// switches processing on and one that changes the rate without doing so.
// Each prints the documented line (or nothing) and the audio goes on.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"
#include "engine/CapturePath.h"
#include "host/VstHost.h"
#include "sounds/PatchSettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"

namespace gnasher {
namespace {

namespace fs = std::filesystem;

// A card with the plug-in folder Plugins/Amp: factory responses and five
// random-weight captures in its content, diagnostics root beside "Plugins".
struct Card {
    fs::path base, plugin, content;
    Card() {
        char pattern[] = "/tmp/gnasher-faults-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        base = pattern;
        plugin = base / "Plugins" / "Amp";
        content = plugin / "Content";
        fs::create_directories(content / "Captures");
        fs::copy(fs::path(GNASHER_SOURCE_DIR) / "content" / "CabIR", content / "CabIR", fs::copy_options::recursive);
        std::mt19937 rng(8);
        std::uniform_real_distribution<float> u(-0.25f, 0.25f);
        for (int p = 0; p < kCaptureProfiles; ++p) {
            std::vector<float> values(kCaptureWeightCount);
            for (float& v : values) v = u(rng);
            write(content / kCaptureFiles[static_cast<size_t>(p)], buildCaptureFile(values.data()));
        }
    }
    ~Card() {
        std::error_code ignored;
        fs::permissions(content, fs::perms::owner_all, ignored);
        fs::remove_all(base, ignored);
    }
    static void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    fs::path capture(int profile) const { return content / kCaptureFiles[static_cast<size_t>(profile - 1)]; }
};

using testing::ChildResult;

// Runs `body` in a child process with QOR_PLUGIN_FOLDER set to `folder`
// (when not empty); the child's exit code is 0 when the body returned true.
ChildResult inChild(const std::string& folder, const std::function<bool()>& body) {
    return testing::inChildProcess([&] {
        if (!folder.empty()) setenv("QOR_PLUGIN_FOLDER", folder.c_str(), 1);
        return body();
    });
}

// Opens the plug-in file, plays a tone with the given settings for `blocks`
// blocks and reports on standard error when the output is not finite or silent.
bool playsOn(const PatchSettings& settings, int blocks = 200, bool resume = true,
             const std::function<void(VstHost&, int)>& between = {}) {
    VstHost host;
    if (!host.open(GNASHER_PLUGIN_PATH)) return false;
    host.setSampleRate(48000.0f);
    host.setBlockSize(256);
    if (resume) host.resume();
    std::vector<uint8_t> chunk = host.getChunk();
    std::memcpy(chunk.data() + chunk.size() - sizeof(settings), settings.data(), sizeof(settings));
    host.setChunk(chunk);
    std::vector<float> in(256), outL(256), outR(256);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    double energy = 0.0;
    long bad = 0;
    for (int b = 0; b < blocks; ++b) {
        if (between) between(host, b);
        for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(0.02f * float(b * 256 + int(i)));
        host.process(inputs, outputs, 256);
        for (size_t i = 0; i < in.size(); ++i) {
            if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) ++bad;
            else energy += double(outL[i]) * outL[i];
        }
    }
    if (bad > 0 || energy < 1e-6) {
        std::fprintf(stderr, "AUDIO FAULT: %ld not finite, energy %g\n", bad, energy);
        return false;
    }
    return true;
}

PatchSettings withProfileAndCab(int profile, int slot) {
    PatchSettings s = kInitialSettings;
    s[setting::Profile] = static_cast<float>(profile) / 5.0f;
    s[setting::IR] = static_cast<float>(slot) / 7.0f;
    s[setting::IRMix] = 1.0f;
    return s;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const std::string kMissing = "[plugin] Gnasher: missing A2-Lite capture ";
const std::string kInvalid = "[plugin] Gnasher: invalid A2-Lite capture; native amp active";

TEST(FaultInjection, ContentFilesMissingTruncatedOrCorrupted) {
    struct Case {
        const char* name;
        std::function<void(const Card&)> damage;
        std::string line;  // the one line expected for profile 2, empty for none
    };
    const std::vector<Case> cases = {
        {"capture removed", [](const Card& c) { fs::remove(c.capture(2)); },
         kMissing + "Captures/deluxe-a2lite.a2cap; native amp active"},
        {"capture truncated", [](const Card& c) {
             auto b = Card::read(c.capture(2));
             b.resize(b.size() / 2);
             Card::write(c.capture(2), b);
         }, kMissing + "Captures/deluxe-a2lite.a2cap; native amp active"},
        {"capture corrupted", [](const Card& c) {
             auto b = Card::read(c.capture(2));
             b[1000] ^= 0x5A;
             Card::write(c.capture(2), b);
         }, kInvalid},
        {"capture is a folder", [](const Card& c) {
             fs::remove(c.capture(2));
             fs::create_directory(c.capture(2));
         }, kMissing + "Captures/deluxe-a2lite.a2cap; native amp active"},
        {"responses truncated and corrupted", [](const Card& c) {
             for (const auto& entry : fs::directory_iterator(c.content / "CabIR")) {
                 auto b = Card::read(entry.path());
                 if (entry.path().filename().string() < "F") b.resize(30);
                 else for (size_t i = 44; i < b.size(); ++i) b[i] = 0xFF;
                 Card::write(entry.path(), b);
             }
         }, ""},
        {"responses removed", [](const Card& c) { fs::remove_all(c.content / "CabIR"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        c.damage(card);
        const ChildResult r = inChild(card.plugin.string(), [] {
            // Profile 2 and a cabinet slot; then every profile in turn.
            bool ok = playsOn(withProfileAndCab(2, 1));
            for (int p = 1; p <= 5; ++p) ok = playsOn(withProfileAndCab(p, p), 40) && ok;
            return ok;
        });
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        if (!c.line.empty()) {
            EXPECT_GE(count(r.errors, c.line), 1) << r.errors;
        }
        EXPECT_EQ(count(r.errors, "[plugin]"), c.line.empty() ? 0 : count(r.errors, c.line)) << r.errors;
    }
}

TEST(FaultInjection, PluginFolderThatDoesNotExist) {
    const ChildResult r = inChild("/nonexistent/gnasher/folder", [] { return playsOn(withProfileAndCab(4, 2)); });
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    for (int p = 0; p < kCaptureProfiles; ++p)
        EXPECT_GE(count(r.errors, kMissing + kCaptureFiles[static_cast<size_t>(p)] + "; native amp active"), 1) << r.errors;
}

// Lets an unprivileged user into every folder of the card.
void openToEveryone(const Card& card) {
    std::error_code ignored;
    fs::permissions(card.base, fs::perms::all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(card.base))
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add, ignored);
}

// Root reads every folder: the child then plays as the user nobody.
bool dropRoot() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

TEST(FaultInjection, UnreadableContentFolder) {
    Card card;
    openToEveryone(card);
    fs::permissions(card.content, fs::perms::none);
    const ChildResult r = inChild(card.plugin.string(), [] { return dropRoot() && playsOn(withProfileAndCab(1, 1)); });
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_GE(count(r.errors, kMissing), 5) << r.errors;
}

TEST(FaultInjection, DiagnosticsCardReadOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only card needs root";
    Card card;
    std::ofstream(card.content / "Diagnostics.on") << "on\n";
    const fs::path root = card.base / "Gnasher Diagnostics";
    fs::create_directories(root);
    if (mount("tmpfs", root.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "tmpfs could not be mounted here: " << std::strerror(errno);
    const ChildResult r = inChild(card.plugin.string(), [] { return playsOn(withProfileAndCab(0, 0)); });
    umount(root.c_str());
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(count(r.errors, "[plugin] Gnasher diagnostics could not open a session directory."), 1) << r.errors;
}

TEST(FaultInjection, ThreadsRefusedToTheProcess) {
    if (geteuid() != 0) GTEST_SKIP() << "changing to an unprivileged user needs root";
    Card card;
    std::ofstream(card.content / "Diagnostics.on") << "on\n";
    openToEveryone(card);
    const ChildResult r = inChild(card.plugin.string(), [] {
        // nobody may own no further process: creating a thread fails.
        if (!dropRoot()) return false;
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return false;
        return playsOn(withProfileAndCab(0, 0));
    });
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(count(r.errors, "[plugin] Gnasher diagnostics could not start: "), 1) << r.errors;
}

TEST(FaultInjection, HostThatNeverResumesOrChangesTheRateWithoutResuming) {
    Card card;
    const ChildResult r = inChild(card.plugin.string(), [] {
        const bool neverResumed = playsOn(withProfileAndCab(3, 2), 100, false);
        const bool rateChanged = playsOn(withProfileAndCab(3, 2), 200, true, [](VstHost& host, int block) {
            if (block == 50) host.setSampleRate(96000.0f);
            if (block == 120) host.setSampleRate(44100.0f);
        });
        return neverResumed && rateChanged;
    });
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(count(r.errors, "[plugin]"), 0) << r.errors;
}

// Bytes of address space the process has mapped now.
rlim_t mappedBytes() {
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Memory refused to a prepare (a 768 kHz rate's delay lines no longer fit
// the address space): every block is silence, in place too, even after the
// host changes the rate again without resuming; a resume once memory is
// back prepares and the audio returns.
TEST(FaultInjection, PrepareRefusedMemoryPlaysSilenceUntilAResumeSucceeds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory cannot run under an address-space limit";
#endif
    if (testing::kUnderEmulator) GTEST_SKIP() << "qemu-user maps the guest's address space itself";
    Card card;
    const ChildResult r = inChild(card.plugin.string(), [] {
        VstHost host;
        if (!host.open(GNASHER_PLUGIN_PATH)) return false;
        host.setSampleRate(48000.0f);
        host.setBlockSize(256);
        host.resume();
        std::vector<float> in(256), outL(256), outR(256);
        auto play = [&](bool inPlace) {
            for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(0.05f * float(i));
            std::fill(outL.begin(), outL.end(), NAN);
            std::fill(outR.begin(), outR.end(), NAN);
            float* inputs[2] = {in.data(), in.data()};
            float* outputs[2] = {outL.data(), outR.data()};
            host.process(inputs, inPlace ? inputs : outputs, 256);
            const std::vector<float>& heard = inPlace ? in : outL;
            double energy = 0.0;
            for (size_t i = 0; i < 256; ++i) {
                if (!std::isfinite(heard[i]) || (!inPlace && !std::isfinite(outR[i]))) return -1.0;
                energy += double(heard[i]) * heard[i];
            }
            return energy;
        };
        for (int b = 0; b < 20; ++b) play(false);
        rlimit saved{};
        getrlimit(RLIMIT_AS, &saved);
        const rlimit tight{mappedBytes() + (rlim_t{8} << 20), saved.rlim_max};
        if (setrlimit(RLIMIT_AS, &tight) != 0) return false;
        host.setSampleRate(768000.0f);
        host.resume();  // the echo lines alone need 24 MB at this rate
        bool ok = true;
        for (int b = 0; b < 20; ++b) {
            if (b == 10) host.setSampleRate(48000.0f);  // no resume: still no prepare on the audio thread
            if (play(b % 2 == 1) != 0.0) {
                std::fprintf(stderr, "AUDIO FAULT: block %d after the refused prepare is not silent\n", b);
                ok = false;
            }
        }
        if (setrlimit(RLIMIT_AS, &saved) != 0) return false;
        host.resume();
        double energy = 0.0;
        for (int b = 0; b < 20; ++b) {
            const double e = play(false);
            if (e < 0.0) ok = false;
            energy += e;
        }
        if (energy < 1e-6) {
            std::fprintf(stderr, "AUDIO FAULT: no audio after the resume, energy %g\n", energy);
            ok = false;
        }
        return ok;
    });
    EXPECT_EQ(r.exitCode, 0) << r.errors;
}

}  // namespace
}  // namespace gnasher
