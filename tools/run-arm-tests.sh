#!/usr/bin/env bash
# Cross-builds the plug-in and the tests for 64-bit and 32-bit ARM Linux and
# runs the tests under qemu-user (ctest calls the emulator through the
# toolchain file).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
for target in aarch64-linux-gnu arm-linux-gnueabihf; do
  start=$SECONDS
  dir="build-$target"
  echo "== $target: build and test under qemu"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target.cmake" -DGNASHER_BUILD_BENCH=OFF
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 1800
  echo "== $target took $((SECONDS - start)) s"
done
