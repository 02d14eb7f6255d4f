#!/usr/bin/env bash
# Runs a test program in a private X server with openbox as its window manager:
#   gui_session.sh [--screen WxHxD] [--no-wm] PROGRAM ARGS...
# (--no-wm: no window manager; --screen: the screen's size, 1280x800x24 unless given).
# The server picks its own free display (-displayfd): xvfb-run -a guesses one from lock files,
# and two sessions started at once can end up on the same server.
set -euo pipefail
screen=1280x800x24
with_wm=1
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --no-wm) with_wm=0; shift ;;
    *) break ;;
  esac
done
dir=$(mktemp -d)
xvfb=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 1200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
if [ "$with_wm" = 1 ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 1200); do
    # openbox names its check window before the hints it supports: xdotool refuses to activate
    # a window until _NET_ACTIVE_WINDOW is among them.
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
      xprop -root _NET_SUPPORTED 2>/dev/null | grep -q "_NET_ACTIVE_WINDOW" && break
    sleep 0.05
  done
fi
rc=0
"$@" || rc=$?
exit "$rc"
