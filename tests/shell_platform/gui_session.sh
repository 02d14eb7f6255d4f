#!/usr/bin/env bash
# Runs a test program in a private X server with openbox as its window manager:
#   gui_session.sh PROGRAM ARGS...
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash -c '
  openbox --sm-disable >/dev/null 2>&1 & wm=$!
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  "$@"; rc=$?
  kill "$wm" 2>/dev/null || true
  exit $rc' _ "$@"
