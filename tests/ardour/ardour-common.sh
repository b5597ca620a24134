# Shared pieces of the Ardour 7 host tests (ardour-test.sh, tests/lv2/ardour-lv2-test.sh),
# sourced by them: the sandbox, the export preset, the headless session's Lua and
# the check of its export. The ardour_lua_* functions print Lua to standard output.

# Skips (exit 77) unless ardour7-lua and every executable named are there.
ardour_require() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || ardour_skip
  done
  command -v ardour7-lua >/dev/null || ardour_skip
}
ardour_skip() {
  echo "SKIP: Ardour 7 is not installed (Debian package ardour; tools/install-deps.sh installs it)"
  exit 77
}

# A fresh WORKDIR holding Ardour's home, configuration and cache, so that the
# user's own stay untouched. Sets work.
ardour_sandbox() {
  work=$1
  rm -rf "$work"
  mkdir -p "$work/home" "$work/config" "$work/cache"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
}

# A float WAV export preset of our own, with id ID, next to Ardour's in the user folder.
ardour_export_preset() {
  mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
  cat > "$XDG_CONFIG_HOME/ardour7/export/gnasher-float.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$1" name="Gnasher float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
PRESET
}

# Lua: the engine on the dummy backend and a new session NAME in WORKDIR/session.
ardour_lua_session() {
  cat <<LUA
-- The dummy backend is hidden unless asked for; its "Sine Wave" device feeds
-- the capture ports with a tone.
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
backend:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "the audio engine does not start")
assert(create_session("$work/session", "$1", 48000), "no session")
LUA
}

# Lua: a stereo audio track listening to its input, the tone, through the
# plug-in NAME of type TYPE (an ARDOUR.PluginType); FAILURE is the message when
# Ardour cannot instantiate it. Leaves track.
ardour_lua_track() {
  cat <<LUA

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
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "$1", ARDOUR.PluginType.$2, "")
assert(not plugin:isnil(), "$3")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert the plug-in")
print("plug-in on the track: " .. track:nth_plugin(0):name())
LUA
}

# Lua: three seconds of the master bus exported as WORKDIR/export/NAME.wav with
# the preset of id ID, then the session closed.
ardour_lua_export() {
  cat <<LUA

local export = Session:simple_export()
export:set_name("$1")
export:set_folder("$work/export")
export:set_range(0, 48000 * 3)
assert(export:set_preset("$2"), "no export preset")
assert(export:run_export(), "the export failed")
print("exported")
close_session()
LUA
}

# Runs WORKDIR/session.lua headless with the one variable VAR=VALUE set (the
# plug-in search path) into WORKDIR/session.log, shows the log without the lines
# matching FILTER (an extended regular expression) and fails if Ardour did.
ardour_run_session() {
  mkdir -p "$work/export"
  echo "== Ardour headless session ($1)"
  local status=0
  env "$1" timeout 240 ardour7-lua "$work/session.lua" >"$work/session.log" 2>&1 || status=$?
  # Ardour 7.3 now and then dies of a signal while it shuts down, after the
  # export is written: that run is repeated once, and a second death fails.
  if [ "$status" -gt 128 ] && [ "$status" -ne 124 ] && grep -q "^exported" "$work/session.log"; then
    echo "== ardour7-lua died of signal $((status - 128)) after exporting; once more"
    tail -n 20 "$work/session.log"
    rm -rf "$work/export" "$work/session" && mkdir -p "$work/export"
    status=0
    env "$1" timeout 240 ardour7-lua "$work/session.lua" >"$work/session.log" 2>&1 || status=$?
  fi
  grep -v -E "$2" "$work/session.log" || true
  [ "$status" -eq 0 ] || { echo "FAIL: ardour7-lua exited with $status"; exit 1; }
}

# The session exported WORKDIR/export/NAME.wav and CHECKER finds it finite and audible.
ardour_check_export() {
  grep -q "^exported" "$work/session.log" || { echo "FAIL: the session did not export"; exit 1; }
  local wav="$work/export/$1.wav"
  [ -f "$wav" ] || { echo "FAIL: no export file $wav"; exit 1; }
  echo "== checking $wav"
  "$2" "$wav"
}
