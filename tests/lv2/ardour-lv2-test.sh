#!/usr/bin/env bash
# Ardour 7 as a real LV2 host of the bundle.
#   ardour-lv2-test.sh BUNDLE URI WORKDIR CHECKER
# A headless Ardour session finds the plug-in on a scratch LV2_PATH that
# holds only a copy of the bundle, lists its presets (the factory sounds),
# puts it on an audio track fed with a sine, loads the "CeleSoun" preset (which
# turns the page to "Preset2") and exports the master bus; the export must be finite and audible. Ardour's
# configuration and cache stay inside WORKDIR. Skips (exit 77) without Ardour.
set -euo pipefail
bundle=$1 uri=$2 work=$3 checker=$4

if ! command -v ardour7-lua >/dev/null; then
  echo "SKIP: Ardour 7 is not installed (Debian package ardour; tools/install-deps.sh installs it)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/lv2" "$work/export"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
cp -r "$bundle" "$work/lv2/"

mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
preset=6e1f3b52-0c57-4f5e-9d3a-5a1e8c0f2a72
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
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
backend:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "the audio engine does not start")
assert(create_session("$work/session", "gnash-lv2", 48000), "no session")

local presets = 0
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LV2 and p.unique_id == "$uri" then
    print("found LV2 plug-in: " .. p.name)
    for pset in p:get_presets():iter() do
      presets = presets + 1
      print("preset: " .. pset.label)
    end
  end
end
print("presets listed: " .. presets)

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
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "$uri", ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "Ardour cannot instantiate the LV2 edition")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")
print("plug-in on the track: " .. track:nth_plugin(0):name())
local processor = track:nth_plugin(0)
local instance = processor:to_insert():plugin(0)
print("page before the preset: " .. ARDOUR.LuaAPI.get_processor_param(processor, 1, true))
local ps = instance:preset_by_label("CeleSoun")
assert(ps and ps.valid, "no preset CeleSoun")
assert(instance:load_preset(ps), "the preset does not load")
print("loaded preset: " .. ps.label)
print("page after the preset: " .. ARDOUR.LuaAPI.get_processor_param(processor, 1, true))

local export = Session:simple_export()
export:set_name("gnash-lv2-export")
export:set_folder("$work/export")
export:set_range(0, 48000 * 3)
assert(export:set_preset("$preset"), "no export preset")
assert(export:run_export(), "the export failed")
print("exported")
close_session()
LUA

echo "== Ardour headless session (LV2_PATH=$work/lv2)"
status=0
LV2_PATH="$work/lv2" timeout 240 ardour7-lua "$work/session.lua" >"$work/session.log" 2>&1 || status=$?
grep -v -E "encoder is not available|^preset: " "$work/session.log" || true
[ "$status" -eq 0 ] || { echo "FAIL: ardour7-lua exited with $status"; exit 1; }
grep -q "^found LV2 plug-in: Purrvex Gnash" "$work/session.log" || { echo "FAIL: Ardour does not list the plug-in"; exit 1; }
count=$(grep -c "^preset: " "$work/session.log" || true)
[ "$count" -eq 168 ] || { echo "FAIL: Ardour lists $count presets, expected 168"; exit 1; }
for label in SilkNyl LofiLead Lowlosis RichKidsM; do
  grep -qx "preset: $label" "$work/session.log" || { echo "FAIL: no preset $label in Ardour's list"; exit 1; }
done
grep -q "^loaded preset: CeleSoun" "$work/session.log" || { echo "FAIL: the preset was not loaded"; exit 1; }
grep -Eq "^page after the preset: 1(\.0)?$" "$work/session.log" || { echo "FAIL: the preset did not turn the page to Preset2"; exit 1; }
grep -q "^exported" "$work/session.log" || { echo "FAIL: the session did not export"; exit 1; }
wav="$work/export/gnash-lv2-export.wav"
[ -f "$wav" ] || { echo "FAIL: no export file $wav"; exit 1; }
echo "== checking $wav"
"$checker" "$wav"
echo "== Ardour LV2 session passed"
