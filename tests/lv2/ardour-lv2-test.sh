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

source "$(dirname "${BASH_SOURCE[0]}")/../ardour/ardour-common.sh"

ardour_require
ardour_sandbox "$work"
mkdir -p "$work/lv2"
cp -r "$bundle" "$work/lv2/"

preset=6e1f3b52-0c57-4f5e-9d3a-5a1e8c0f2a72
ardour_export_preset "$preset"

{
  ardour_lua_session gnash-lv2
  cat <<LUA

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
LUA
  ardour_lua_track "$uri" LV2 "Ardour cannot instantiate the LV2 edition"
  cat <<'LUA'
local processor = track:nth_plugin(0)
local instance = processor:to_insert():plugin(0)
print("page before the preset: " .. ARDOUR.LuaAPI.get_processor_param(processor, 1, true))
local ps = instance:preset_by_label("CeleSoun")
assert(ps and ps.valid, "no preset CeleSoun")
assert(instance:load_preset(ps), "the preset does not load")
print("loaded preset: " .. ps.label)
print("page after the preset: " .. ARDOUR.LuaAPI.get_processor_param(processor, 1, true))
LUA
  ardour_lua_export gnash-lv2-export "$preset"
} > "$work/session.lua"

ardour_run_session "LV2_PATH=$work/lv2" "encoder is not available|^preset: "
grep -q "^found LV2 plug-in: Purrvex Gnash" "$work/session.log" || { echo "FAIL: Ardour does not list the plug-in"; exit 1; }
count=$(grep -c "^preset: " "$work/session.log" || true)
[ "$count" -eq 168 ] || { echo "FAIL: Ardour lists $count presets, expected 168"; exit 1; }
for label in SilkNyl LofiLead Lowlosis RichKidsM; do
  grep -qx "preset: $label" "$work/session.log" || { echo "FAIL: no preset $label in Ardour's list"; exit 1; }
done
grep -q "^loaded preset: CeleSoun" "$work/session.log" || { echo "FAIL: the preset was not loaded"; exit 1; }
grep -Eq "^page after the preset: 1(\.0)?$" "$work/session.log" || { echo "FAIL: the preset did not turn the page to Preset2"; exit 1; }
ardour_check_export gnash-lv2-export "$checker"
echo "== Ardour LV2 session passed"
