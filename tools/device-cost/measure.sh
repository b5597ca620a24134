#!/usr/bin/env bash
# The device cost: guest instructions per stereo frame of the plug-in under
# qemu-user, for 64-bit and 32-bit ARM, in the configurations "default",
# "capture" and "all-on" (see DeviceCost.cpp), with the per-function profile.
# A benchmark, not a test: it prints figures and fails only when it cannot
# measure.
#
#   tools/device-cost/measure.sh [--insncount DIR] [--targets "aarch64-linux-gnu arm-linux-gnueabihf"]
#                                [--configurations "default capture all-on"] [--top N] [--no-build]
#
# DIR holds insncount.c and profile.py; by default ../shared/tools/insncount
# beside the repository. Per-frame cost = (count for 3 s - count for 1 s) /
# 96000 frames, so start-up, loading and the knob turns drop out.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
insncount="$root/../shared/tools/insncount"
targets="aarch64-linux-gnu arm-linux-gnueabihf"
configurations="default capture all-on"
top=25
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --insncount) insncount="$2"; shift 2 ;;
    --targets) targets="$2"; shift 2 ;;
    --configurations) configurations="$2"; shift 2 ;;
    --top) top="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -f "$insncount/insncount.c" ] || { echo "no insncount.c in $insncount (give --insncount DIR)" >&2; exit 1; }

work="$root/build-device-cost"
mkdir -p "$work"
plugin_counter="$work/libinsncount.so"
if [ ! -f "$plugin_counter" ] || [ "$insncount/insncount.c" -nt "$plugin_counter" ]; then
  gcc -O2 -shared -fPIC -fvisibility=hidden -o "$plugin_counter" "$insncount/insncount.c"
fi

for target in $targets; do
  case "$target" in
    aarch64-linux-gnu) qemu=qemu-aarch64 ;;
    arm-linux-gnueabihf) qemu=qemu-arm ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  dir="$work/$target"
  if [ "$build" = 1 ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" \
      -DGNASHER_BUILD_TESTS=OFF -DGNASHER_BUILD_BENCH=OFF > "$dir.configure.log"
    cmake --build "$dir" -j "${JOBS:-6}" --target gnasher-device-cost > "$dir.build.log" \
      || { tail -30 "$dir.build.log"; exit 1; }
  fi
  plugin=$(ls "$dir"/PurrvexGnash/*.so | head -1)
  echo "== $target"
  for configuration in $configurations; do
    for seconds in 1 3; do
      "$qemu" -L "/usr/$target" \
        -plugin "$plugin_counter,out=$dir/count-$configuration-$seconds.txt,hist=$dir/hist-$configuration-$seconds.txt" \
        "$dir/tools/gnasher-device-cost" "$plugin" "$configuration" "$seconds" > "$dir/run-$configuration-$seconds.txt"
    done
    short=$(awk '/^insns/ {print $2}' "$dir/count-$configuration-1.txt")
    long=$(awk '/^insns/ {print $2}' "$dir/count-$configuration-3.txt")
    base=$(awk '/^load-address/ {print $2}' "$dir/run-$configuration-3.txt")
    sound=$(awk '/^sound/ {$1=""; print}' "$dir/run-$configuration-3.txt")
    printf '%-8s %-20s %9.1f instructions per frame%s\n' "$configuration" "$target" \
      "$(echo "($long - $short) / 96000" | bc -l)" "${sound:+ (sound$sound)}"
    grep '^output' "$dir/run-$configuration-3.txt" | sed 's/^/    /'
    python3 "$insncount/profile.py" "$target-nm" "$plugin" "$base" \
      "$dir/hist-$configuration-1.txt" "$dir/hist-$configuration-3.txt" 96000 "$top" | sed 's/^/    /'
  done
done
