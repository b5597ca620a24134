#pragma once
// Cross-built tests run under qemu-user, many times slower than the processor
// they stand for. Long renders and loops take a lighter size there, so the
// ARM runs stay short; everything they check is still checked.
namespace gnasher::testing {

#ifdef GNASHER_UNDER_EMULATOR
inline constexpr bool kUnderEmulator = true;
#else
inline constexpr bool kUnderEmulator = false;
#endif

// n on the processor itself, n / divisor (at least 1) under the emulator.
constexpr int lighterUnderEmulator(int n, int divisor) {
    return kUnderEmulator ? (n / divisor > 0 ? n / divisor : 1) : n;
}

}  // namespace gnasher::testing
