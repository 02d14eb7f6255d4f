#!/usr/bin/env bash
# Holes in the program's sound: a ROM that plays a steady 440 Hz tone runs at 100 % speed for
# SECONDS at each buffer preset while busy loops keep half the cores occupied; the sound server's
# null sink is recorded (48000 Hz, 32-bit float, mono) and the runs of 16 or more zero samples
# are counted, beside the holes the program wrote to its error log (output.underrun):
#   bench/sound_gaps.sh [PROGRAM] [SECONDS] [PRESETS...]
# PROGRAM defaults to the Release build of ./run.sh, SECONDS to 60, PRESETS to "low standard
# stable". VELBRA_BENCH_LOAD=0 leaves the cores idle.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/release/bin/velbra}"
seconds="${2:-60}"
shift $(( $# > 2 ? 2 : $# ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ca65 -o "$work/beep.o" "$root/tests/end_to_end/program/roms/beep.s"
ld65 -C "$root/tests/end_to_end/core_program/roms/nrom32.cfg" -o "$work/beep.nes" "$work/beep.o"
exec "$root/tests/end_to_end/program/program_session.sh" python3 "$root/bench/sound_gaps.py" "$program" \
  "$work/beep.nes" "$@" --seconds "$seconds" --load "${VELBRA_BENCH_LOAD:-1}"
