#!/usr/bin/env bash
# Ardour 7 as a real host of the plug-in file.
#   ardour-test.sh scan      PLUGIN WORKDIR
#   ardour-test.sh session   PLUGIN WORKDIR CHECKER
#   ardour-test.sh installed ROOT   WORKDIR CHECKER
# PLUGIN is the plug-in file of a plug-in folder (plugin.json and Content beside
# it); the test plays a copy of that folder. ROOT holds the .deb package
# unpacked (tests/install): the test plays the plug-in folder where the package
# puts it, ROOT/usr/lib/vst/PurrvexGnash, after checking that /usr/lib/vst is
# on Ardour's own default search path for Linux VST plug-ins.
# scan: Ardour's VST scanner must find a valid effect with two inputs, two
# outputs, its name and vendor. session (and installed, after the scan): a
# headless Ardour session feeds a sine into the plug-in on an audio track and
# exports the master bus; the export must be finite and audible. Ardour finds
# the plug-in by searching its LXVST path, given as the folder above the
# plug-in folder. Ardour's configuration and cache stay inside WORKDIR.
set -euo pipefail
mode=$1 plugin=$2 work=$3 checker=${4:-}

source "$(dirname "${BASH_SOURCE[0]}")/ardour-common.sh"

scanner=/usr/lib/ardour7/ardour-vst-scanner
ardour_require "$scanner"
ardour_sandbox "$work"

if [ "$mode" = installed ]; then
  root=$plugin
  search="$root/usr/lib/vst"
  folder="$search/PurrvexGnash"
  file=$(find "$folder" -maxdepth 1 -name '*.so' | head -n 1)
  [ -n "$file" ] || { echo "FAIL: no plug-in file in $folder"; exit 1; }
  # Where Ardour looks by itself, asked without LXVST_PATH: the package's
  # folder must be on it.
  echo 'print("default LXVST path: " .. ARDOUR.config():get_plugin_path_lxvst())' > "$work/path.lua"
  env -u LXVST_PATH timeout 120 ardour7-lua "$work/path.lua" > "$work/path.log" 2>&1 || true
  default_path=$(sed -n 's/^default LXVST path: //p' "$work/path.log")
  echo "== Ardour's $(grep -m1 '^default LXVST path' "$work/path.log" || echo 'default LXVST path: (none)')"
  case ":$default_path:" in
    *:/usr/lib/vst:*) echo "== /usr/lib/vst, the package's folder, is on it" ;;
    *) echo "FAIL: /usr/lib/vst is not on Ardour's default LXVST path"; cat "$work/path.log"; exit 1 ;;
  esac
else
  # The plug-in folder as on a card: the file, plugin.json and Content.
  source_folder=$(dirname "$plugin")
  search="$work/card"
  folder="$search/PurrvexGnash"
  mkdir -p "$folder"
  cp "$plugin" "$folder/"
  cp "$source_folder/plugin.json" "$folder/"
  ln -s "$source_folder/Content" "$folder/Content"
  file="$folder/$(basename "$plugin")"
fi
# Ardour ignores a cache entry written in the same second as the plug-in file
# changed, so the copy is dated into the past.
touch -d '-1 minute' "$file"

echo "== Ardour VST scan of $file"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$file" 2>&1 | tee "$work/scan.log"
# The scanner exits 0 even when a plug-in fails: judge by its output and cache.
grep -q "Found Plugin: .* Purrvex Gnash" "$work/scan.log" || { echo "FAIL: no 'Found Plugin' line"; exit 1; }
cache=$(find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v2i' | head -n 1)
[ -n "$cache" ] || { echo "FAIL: the scanner wrote no cache file"; exit 1; }
echo "== cache file $cache"
cat "$cache"
expect() {
  grep -q "$1" "$cache" || { echo "FAIL: cache entry lacks $1"; exit 1; }
}
expect 'name="Purrvex Gnash"'
expect 'creator="Purrvex"'
expect 'category="Effect"'
expect 'n_inputs="2"'
expect 'n_outputs="2"'
expect 'is_instrument="0"'
expect 'can_process_replace="1"'
expect "id=\"$(( (0x50 << 24) | (0x76 << 16) | (0x47 << 8) | 0x6E ))\""  # 'PvGn'
echo "== scan passed"
[ "$mode" = scan ] && exit 0

preset=6e1f3b52-0c57-4f5e-9d3a-5a1e8c0f2a71
ardour_export_preset "$preset"
{
  ardour_lua_session gnash
  ardour_lua_track "Purrvex Gnash" LXVST "Ardour cannot instantiate Purrvex Gnash"
  ardour_lua_export gnash-export "$preset"
} > "$work/session.lua"

ardour_run_session "LXVST_PATH=$search" "encoder is not available"
ardour_check_export gnash-export "$checker"
echo "== session passed"
