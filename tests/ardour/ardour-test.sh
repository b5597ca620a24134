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

scanner=/usr/lib/ardour7/ardour-vst-scanner
if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null; then
  echo "SKIP: Ardour 7 is not installed (Debian package ardour; tools/install-deps.sh installs it)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/cache"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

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

# A float WAV export preset of our own, next to Ardour's in the user folder.
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
preset=6e1f3b52-0c57-4f5e-9d3a-5a1e8c0f2a71
cat > "$XDG_CONFIG_HOME/ardour7/export/gnasher-float.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset" name="Gnasher float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
PRESET

cat > "$work/session.lua" <<LUA
-- The dummy backend is hidden unless asked for; its "Sine Wave" device feeds
-- the capture ports with a tone.
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
backend:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "the audio engine does not start")
assert(create_session("$work/session", "gnash", 48000), "no session")

-- A stereo audio track listening to its input, the tone, through the plug-in.
local tracks = Session:new_audio_track(2, 2, nil, 1, "tone", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
for i = 0, 1 do
  local port = track:input():audio(i)
  if not port:connected() then
    assert(port:connect("system:capture_" .. (i + 1)) == 0, "cannot connect the tone")
  end
end
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Purrvex Gnash", ARDOUR.PluginType.LXVST, "")
assert(not plugin:isnil(), "Ardour cannot instantiate Purrvex Gnash")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")
print("plug-in on the track: " .. track:nth_plugin(0):name())

local export = Session:simple_export()
export:set_name("gnash-export")
export:set_folder("$work/export")
export:set_range(0, 48000 * 3)
assert(export:set_preset("$preset"), "no export preset")
assert(export:run_export(), "the export failed")
print("exported")
close_session()
LUA

mkdir -p "$work/export"
echo "== Ardour headless session (LXVST_PATH=$search)"
status=0
LXVST_PATH="$search" timeout 240 ardour7-lua "$work/session.lua" >"$work/session.log" 2>&1 || status=$?
grep -v -E "encoder is not available" "$work/session.log" || true
[ "$status" -eq 0 ] || { echo "FAIL: ardour7-lua exited with $status"; exit 1; }
grep -q "^exported" "$work/session.log" || { echo "FAIL: the session did not export"; exit 1; }
wav="$work/export/gnash-export.wav"
[ -f "$wav" ] || { echo "FAIL: no export file $wav"; exit 1; }
echo "== checking $wav"
"$checker" "$wav"
echo "== session passed"
