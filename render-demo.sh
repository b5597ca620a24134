#!/usr/bin/env bash
# Builds the plug-in, gnasher-render and gnasher-capture, and renders the
# built-in demo riff through a handful of contrasting factory sounds into
# demo-renders/.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target gnasher-render gnasher-capture

out=demo-renders
mkdir -p "$out"
# The riff runs at 132 bpm; the host tempo keeps the echoes on its beat.
sounds=(SilkNyl 4thStrat Heavenly DottDela Shimmr1 DreamAm BritRiff Anarchy VelvLead)
n=0
for sound in "${sounds[@]}"; do
  n=$((n + 1))
  file=$(printf '%s/%02d-%s.wav' "$out" "$n" "$sound")
  build/tools/gnasher-render --sound "$sound" --tempo 132 -o "$file"
done
echo
echo "Rendered ${#sounds[@]} sounds into $PWD/$out/"
