#!/usr/bin/env bash
# Builds the five factory captures from scratch: training signal, circuit
# simulations (ngspice), training (PyTorch, CPU) and export through the
# capture-file tool into content/Captures/. Deterministic for a seed.
#
#   tools/captures/build-captures.sh [--seed N] [--work DIR] [--jobs N] [profile ...]
#
# Needs the Debian packages ngspice, python3-torch and python3-numpy, and
# builds gnasher-capture in build/ when it is not there yet. Words in
# CAPTURE_TRAIN_ARGS go to every training run (a quick try of the pipeline:
# CAPTURE_TRAIN_ARGS="--trials 1 --trial-steps 2 --max-steps 2").
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seed=1
work="$root/build/captures-work"
jobs=4
profiles=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) profiles+=("$1"); shift ;;
  esac
done
[ ${#profiles[@]} -gt 0 ] || profiles=(jc deluxe ac10 jcm 5153)
python=/usr/bin/python3
here="$root/tools/captures"
tool="$root/build/tools/gnasher-capture"
if [ ! -x "$tool" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$root/build" --target gnasher-capture -j"$jobs"
fi
mkdir -p "$work"
"$python" "$here/signal.py" "$work" --seed "$seed"
"$python" "$here/simulate.py" "$work" --jobs "$jobs" --profiles "${profiles[@]}"
for name in "${profiles[@]}"; do
  # Fresh starts, then a longer run at a lower rate from the best of them.
  "$python" "$here/train.py" "$work" "$name" --seed "$seed" ${CAPTURE_TRAIN_ARGS:-}
  cp "$work/weights-$name.txt" "$work/stage1-$name.txt"
  cp "$work/train-$name.json" "$work/stage1-$name.json"
  "$python" "$here/train.py" "$work" "$name" --seed "$seed" --init "$work/stage1-$name.txt" \
    --max-steps 4000 --patience 14 --lr 2e-3 ${CAPTURE_TRAIN_ARGS:-}
  "$python" "$here/export.py" "$work" "$name" --tool "$tool"
done
"$python" "$here/summary.py" "$work" "${profiles[@]}"
