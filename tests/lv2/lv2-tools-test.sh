#!/usr/bin/env bash
# LV2's own tools on the staged bundle.
#   lv2-tools-test.sh validate BUNDLE
#   lv2-tools-test.sh list     BUNDLE URI
# validate: lv2_validate (lv2-dev, with sord_validate from sordi) finds no
# error in the bundle's files. list: lv2ls finds the plug-in from a scratch
# LV2_PATH holding only the bundle, and lv2info shows its ports and its 168
# presets. Each skips (exit 77) where its tools are not installed.
set -euo pipefail
mode=$1 bundle=$2 uri=${3:-}

if [ "$mode" = validate ]; then
  if ! command -v lv2_validate >/dev/null || ! command -v sord_validate >/dev/null; then
    echo "SKIP: lv2_validate or sord_validate missing (Debian packages lv2-dev, sordi)"
    exit 77
  fi
  out=$(lv2_validate "$bundle"/*.ttl 2>&1) || { echo "$out"; echo "FAIL: lv2_validate exited $?"; exit 1; }
  echo "$out" | tail -n 3
  # lv2_validate exits 0 even when it reports errors: judge by its report.
  grep -q "^Found 0 errors" <<<"$out" || { echo "$out" | grep -A3 '^error' | head -n 40; echo "FAIL: errors found"; exit 1; }
  ! grep -q "^error" <<<"$out" || { echo "FAIL: errors reported"; exit 1; }
  echo "== lv2_validate passed"
  exit 0
fi

if ! command -v lv2ls >/dev/null || ! command -v lv2info >/dev/null; then
  echo "SKIP: lv2ls or lv2info missing (Debian package lilv-utils)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$scratch/$(basename "$bundle")"
export LV2_PATH=$scratch
found=$(lv2ls)
echo "lv2ls: $found"
[ "$found" = "$uri" ] || { echo "FAIL: lv2ls lists '$found', expected '$uri'"; exit 1; }
info=$(lv2info "$uri")
head -n 20 <<<"$info"
fail() { echo "FAIL: $1"; exit 1; }
grep -q "Name: *Purrvex Gnash" <<<"$info" || fail "no name"
for symbol in in_1 in_2 out_1 out_2 trim page control_a control_b control_c control_d control_e; do
  grep -q "Symbol: *$symbol\$" <<<"$info" || fail "no port $symbol"
done
for name in Master Page "Slot A" "Slot E"; do
  grep -q "Name: *$name\$" <<<"$info" || fail "no port named $name"
done
# Presets are listed one label per line after "Presets:", up to the ports.
presets=$(echo "$info" | sed -n '/^\tPresets:/,/^\tPort 0:/p' | sed '1d;$d' | sed 's/^[[:space:]]*//' | grep -v '^$')
count=$(echo "$presets" | wc -l)
echo "== lv2info lists $count presets"
[ "$count" -eq 168 ] || fail "lv2info lists $count presets, expected 168"
for label in SilkNyl LofiLead Lowlosis RichKidsM; do
  grep -qx "$label" <<<"$presets" || fail "no preset $label"
done
echo "== lv2ls and lv2info passed"
