#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on, in build-fuzz/) and runs each for a bounded
# time from a copy of its committed seed corpus. Any crash, leak, timeout or
# allocation above the limit fails the run; the executions are reported.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${GNASHER_FUZZ_SECONDS:-30}
jobs=$(nproc)
targets=(fuzzchunk fuzzcapturefile fuzzwav fuzzmidi fuzzdispatcher)
# -O1: the unrolled capture network kernels compile slowly at -O2 when instrumented.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
      -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DGNASHER_FUZZ=ON -DGNASHER_BUILD_TESTS=OFF -DGNASHER_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp tests/fuzz/corpus/"$target"/* "$work/$target"/
  log="$work/$target.log"
  if ! (cd "$work" && UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$OLDPWD/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -print_final_stats=1 "$work/$target") >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== fuzz target $target failed; the input is in its output above"
    exit 1
  fi
  echo "== fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions in ${seconds} s, no fault"
done
