#pragma once
// Switches the processor's floating-point unit to flush denormal results (and,
// on x86, denormal inputs) to zero for the lifetime of the scope, and puts the
// previous control state back on every way out.
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace qor {

class FlushToZeroScope {
public:
    FlushToZeroScope() {
#if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
        uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= kFz;
        asm volatile("msr fpcr, %0" : : "r"(fpcr));
#elif defined(__arm__) && defined(__ARM_FP)
        uint32_t fpscr;
        asm volatile("vmrs %0, fpscr" : "=r"(fpscr));
        saved = fpscr;
        fpscr |= kFz;
        asm volatile("vmsr fpscr, %0" : : "r"(fpscr));
#endif
    }

    ~FlushToZeroScope() {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(static_cast<unsigned>(saved));
#elif defined(__aarch64__)
        const uint64_t fpcr = saved;
        asm volatile("msr fpcr, %0" : : "r"(fpcr));
#elif defined(__arm__) && defined(__ARM_FP)
        // FPSCR also holds condition and sticky status flags: put back only FZ.
        uint32_t fpscr;
        asm volatile("vmrs %0, fpscr" : "=r"(fpscr));
        fpscr = (fpscr & ~kFz) | (static_cast<uint32_t>(saved) & kFz);
        asm volatile("vmsr fpscr, %0" : : "r"(fpscr));
#endif
    }

    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR FTZ
    static constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR DAZ
    unsigned saved = 0;
#elif defined(__aarch64__)
    static constexpr uint64_t kFz = uint64_t{1} << 24;  // FPCR FZ
    uint64_t saved = 0;
#else
    static constexpr uint32_t kFz = uint32_t{1} << 24;  // FPSCR FZ
    [[maybe_unused]] uint64_t saved = 0;
#endif
};

}  // namespace qor
