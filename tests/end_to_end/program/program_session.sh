#!/usr/bin/env bash
# Runs a test program with a sound server of its own whose default output is a null sink
# (velbra_null; its monitor is what the tests record), on a private runtime folder, inside the
# X session of tests/shell/platform/gui_session.sh:
#   program_session.sh PROGRAM ARGS...
# The server logs to $XDG_RUNTIME_DIR/pulse.log at VELBRA_SOUND_SERVER_LOG level (notice unless
# set; debug names each stream the server found empty).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
cleanup() {
  local server=""
  server=$(cat "$runtime/pulse/pid" 2>/dev/null) || true
  pactl exit >/dev/null 2>&1 || true
  # The server leaves in its own time, writing its folder as it goes: the folder is removed once
  # it has gone (a removal beside it failed the entry after its tests had passed).
  if [ -n "$server" ]; then
    for _ in $(seq 2400); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.05
    done
  fi
  rm -rf "$runtime" || true
}
trap cleanup EXIT
if command -v pulseaudio >/dev/null 2>&1; then
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --load=module-native-protocol-unix \
    --log-level="${VELBRA_SOUND_SERVER_LOG:-notice}" --log-target=file:"$runtime/pulse.log" >/dev/null 2>&1 || true
  # Until it answers; the bound only ends a hang (a loaded machine started it in seconds).
  for _ in $(seq 2400); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
  done
  pactl load-module module-null-sink sink_name=velbra_null >/dev/null 2>&1 || true
  pactl set-default-sink velbra_null >/dev/null 2>&1 || true
fi
rc=0
"$here/../../shell/platform/gui_session.sh" "$@" || rc=$?
exit "$rc"
