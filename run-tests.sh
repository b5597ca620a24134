#!/usr/bin/env bash
# Builds the plug-in and runs the whole test suite: x86-64, the threaded tests
# again under ThreadSanitizer, then 64-bit and 32-bit ARM under qemu-user.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)
start=$SECONDS
# Sanitized builds optimise less: the fully unrolled capture network kernels
# take many minutes to compile at -O2 with the sanitizers' instrumentation.
export sanitized_flags="-O1 -g -DNDEBUG"

echo "== x86-64: build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 -LE ardour
# Ardour 7 as a real host, with its scanner's report and the session's export
# shown in the log.
echo "== Ardour 7: scan and headless session"
ctest --test-dir build --output-on-failure --timeout 900 -L ardour -V
echo "== x86-64 took $((SECONDS - start)) s"

# The whole suite again under AddressSanitizer with UndefinedBehaviorSanitizer,
# the plug-in file included (it keeps the shared C++ runtime in this build, so
# the test process's sanitizer runtime serves it). Left out, with reason:
# Ardour (a third-party host that cannot load a sanitized plug-in without the
# sanitizer runtime preloaded into it) and the third-party plug-ins the host
# library is tried on (not ours; they leave a few allocations behind on unload).
part=$SECONDS
echo "== AddressSanitizer and UndefinedBehaviorSanitizer: build and test"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitized_flags" \
      -DGNASHER_SANITIZE=address -DGNASHER_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -LE ardour -E ThirdPartyPlugin
echo "== AddressSanitizer took $((SECONDS - part)) s"

# Tests that run several threads at once, again under ThreadSanitizer.
part=$SECONDS
echo "== ThreadSanitizer: build and test the threaded tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitized_flags" \
      -DGNASHER_SANITIZE=thread -DGNASHER_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads
echo "== ThreadSanitizer took $((SECONDS - part)) s"

# The file readers, the chunk loader, MIDI lists and request sequences under
# libFuzzer, each for a bounded time (clang, its own build directory).
part=$SECONDS
echo "== libFuzzer: build and run each target"
tools/run-fuzz.sh
echo "== libFuzzer took $((SECONDS - part)) s"

# The device's builds: the same suite cross-built for ARM, run under qemu-user.
part=$SECONDS
tools/run-arm-tests.sh
echo "== ARM took $((SECONDS - part)) s"
echo "== all tests passed in $((SECONDS - start)) s"
