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
  # Their folder goes once they have: a server still writing its log would leave it not empty.
  [ -n "$wm" ] && wait "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir" || true
}
trap cleanup EXIT
# No auto-repeat (-r): the server repeats a key whose release it has not handled 660 ms after the
# press, and on a loaded machine xdotool's release of a tap can come that late, so one Tab or
# letter became several (focus walked past its goal, a search got "AAxROM").
Xvfb -displayfd 3 -screen 0 "$screen" -r -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# Every wait below lasts as long as the server (or the window manager) runs: the entry's own time
# limit stands behind it.
until [ -s "$dir/display" ]; do
  kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
if [ "$with_wm" = 1 ]; then
  # On a loaded machine openbox now and then (2 sessions in 200, 12 at a time) fails to open a
  # display that the server already serves to other clients: it is started again.
  for attempt in 1 2 3 4 5; do
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    wm=$!
    # openbox names its check window before the hints it supports, and xdotool refuses to
    # activate a window until _NET_ACTIVE_WINDOW is among them.
    until xprop -root _NET_SUPPORTED 2>/dev/null | grep -q "_NET_ACTIVE_WINDOW"; do
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.05
    done
    kill -0 "$wm" 2>/dev/null && break
    wait "$wm" || true
    if [ "$attempt" = 5 ] || ! grep -q "Failed to open the display" "$dir/openbox.log"; then
      echo "gui_session: the window manager did not come up:" >&2
      cat "$dir/openbox.log" >&2
      exit 1
    fi
    echo "gui_session: openbox could not open the display; starting it again" >&2
  done
fi
run() {
  rc=0
  "$@" >"$dir/output" 2>&1 || rc=$?
  cat "$dir/output"
}
run "$@"
# LeakSanitizer's stop-the-world tracer has crashed at the exit of a window program with every
# case passed, and at the exit of a program a case started, failing that case for its exit
# status ("Tracer caught signal 11"), while library threads were ending: that is not the
# program's failure, and the program runs once more, leak scan and all; that run decides.
if [ "$rc" != 0 ] && grep -q "^Tracer caught signal" "$dir/output" &&
   grep -q "LeakSanitizer has encountered a fatal error" "$dir/output"; then
  echo "gui_session: LeakSanitizer's tracer crashed in the run; running it once more" >&2
  run "$@"
fi
# A window manager gone mid-run fails every case after it the same way: say so.
if [ "$rc" != 0 ] && [ -n "$wm" ] && ! kill -0 "$wm" 2>/dev/null; then
  echo "gui_session: the window manager exited during the run:" >&2
  cat "$dir/openbox.log" >&2
fi
exit "$rc"
