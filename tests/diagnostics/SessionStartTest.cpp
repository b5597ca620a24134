// A session that cannot start: one message, no session, and the next
// prepare tries again.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "diagnostics/DiagnosticsRecorder.h"
#include "tests/diagnostics/SessionReading.h"

namespace gnasher {
namespace {

// Bytes of address space this process maps now.
rlim_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Whether this process is held to an address-space limit (an emulator such
// as qemu-user accepts the limit but does not apply it).
bool addressLimitApplies() {
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit tight = saved;
    tight.rlim_cur = mappedBytes() + (1u << 20);
    if (setrlimit(RLIMIT_AS, &tight) != 0) return false;
    const size_t size = 64u << 20;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    setrlimit(RLIMIT_AS, &saved);
    if (block == MAP_FAILED) return true;
    munmap(block, size);
    return false;
}

// In a fresh process: whether the ring fails under a tight address-space
// limit and a later start succeeds.
bool startFailsThenSucceeds() {
    bool ok = true;
    {
        testing::ScratchCard scratch;
        scratch.placeMarker();
        DiagnosticsRecorder r;
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // large blocks from fresh mappings
        rlimit saved{};
        getrlimit(RLIMIT_AS, &saved);
        rlimit tight = saved;
        // Room for small allocations, none for the 512 slots of the ring.
        tight.rlim_cur = mappedBytes() + sizeof(DiagnosticsSlot) * kDiagnosticsRingSlots / 4;
        ok = setrlimit(RLIMIT_AS, &tight) == 0;
        scratch.update(r, 256, 48000.0);
        setrlimit(RLIMIT_AS, &saved);
        ok = ok && !r.isRecording() && !r.thread.joinable();
        scratch.update(r, 256, 48000.0);
        ok = ok && r.isRecording();
        r.stopDiagnostics();
    }
    return ok;
}

TEST(SessionStart, RingThatCannotBeAllocatedGivesOneMessageAndTheNextPrepareTriesAgain) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer runtime needs far more address space than the limit leaves";
#endif
    if (!addressLimitApplies()) GTEST_SKIP() << "address-space limits are not applied here";
    // A freshly started process, so no free heap left by other tests serves
    // the ring in spite of the limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(startFailsThenSucceeds() ? 0 : 1), ::testing::ExitedWithCode(0),
                "^\\[plugin\\] Gnasher diagnostics could not start: std::bad_alloc\n$");
}

}  // namespace
}  // namespace gnasher
