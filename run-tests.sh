#!/usr/bin/env bash
# Builds the plug-in and runs the whole test suite: x86-64, the threaded tests
# again under ThreadSanitizer, then 64-bit and 32-bit ARM under qemu-user.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)
start=$SECONDS

echo "== x86-64: build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
echo "== x86-64 took $((SECONDS - start)) s"

# Tests that run several threads at once, again under ThreadSanitizer.
part=$SECONDS
echo "== ThreadSanitizer: build and test the threaded tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGNASHER_SANITIZE=thread -DGNASHER_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads
echo "== ThreadSanitizer took $((SECONDS - part)) s"

# The device's builds: the same suite cross-built for ARM, run under qemu-user.
part=$SECONDS
tools/run-arm-tests.sh
echo "== ARM took $((SECONDS - part)) s"
echo "== all tests passed in $((SECONDS - start)) s"
