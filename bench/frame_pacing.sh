#!/usr/bin/env bash
# How the program's pictures reach the screen: a ROM that changes the backdrop shade every frame
# runs at 100 % speed for ten seconds while one pixel of the window is read from the X server
# every millisecond; every change is one picture shown. Prints the pictures shown,
# those shown twice (held) and those never shown (skipped), and the program's own frame counters
# (published, consumed, dropped) from VELBRA_WIN_DIAGNOSTICS:
#   bench/frame_pacing.sh [PROGRAM] [SECONDS] [EFFECT] [window|fullscreen|paused]
# PROGRAM defaults to the Release build of ./run.sh; EFFECT is a display.tvEffect value (crt,
# crtFlat, ...; default off). LP_NUM_THREADS=2 plays a two-core computer without a GPU. Run it
# on an idle machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/release/bin/velbra}"
seconds="${2:-10}"
effect="${3:-off}"
state="${4:-window}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ca65 -o "$work/flicker.o" "$root/bench/roms/flicker.s"
ld65 -C "$root/bench/roms/nrom.cfg" -o "$work/flicker.nes" "$work/flicker.o"
cc -O2 -o "$work/pixel_watch" "$root/bench/tools/pixel_watch.c" -lX11
exec "$root/tests/end_to_end/program/program_session.sh" python3 "$root/bench/frame_pacing.py" "$program" \
  "$work/flicker.nes" "$work/pixel_watch" --seconds "$seconds" --effect "$effect" --state "$state"
