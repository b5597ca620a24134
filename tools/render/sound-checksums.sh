#!/usr/bin/env bash
# Renders the demo riff through every factory sound (grid 0-167) at each rate
# and prints one checksum line per render: "RATE GRID SHA256" of the raw
# float samples (a WAV of floats carries a time stamp). Two plug-in
# builds whose lists are the same play every sound to the same bits, so a
# refactor or a faster kernel is checked by comparing two lists with diff.
#
#   tools/render/sound-checksums.sh [--render TOOL] [--plugin FILE]
#                                   [--rates "44100 48000"] [--block N] [--jobs N]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
render="$root/build/tools/gnasher-render"
plugin=""
rates="44100 48000"
block=128
jobs="$(nproc)"
while [ $# -gt 0 ]; do
  case "$1" in
    --render) render="$2"; shift 2 ;;
    --plugin) plugin="$2"; shift 2 ;;
    --rates) rates="$2"; shift 2 ;;
    --block) block="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$render" ] || { echo "no render tool at $render (give --render TOOL)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export render plugin block work
one() {
  local rate="$1" grid="$2" out="$work/$1-$2.raw"
  "$render" ${plugin:+--plugin "$plugin"} --quiet --grid "$grid" --rate "$rate" --block "$block" \
    --format float -o "$out"
  printf '%s %s %s\n' "$rate" "$grid" "$(sha256sum < "$out" | cut -d' ' -f1)"
  rm -f "$out"
}
export -f one
for rate in $rates; do for grid in $(seq 0 167); do echo "$rate $grid"; done; done \
  | xargs -P "$jobs" -n 2 bash -c 'one "$0" "$1"' | sort -k1,1n -k2,2n
