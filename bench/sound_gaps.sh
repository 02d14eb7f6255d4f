#!/usr/bin/env bash
# The program's sound at each buffer preset, recorded from the sound server's null sink (48000 Hz,
# 32-bit float, mono): the time from a key pressed through XTest to the first sample of its tone
# (a ROM that sounds while pad button A is held), and the holes in a steady 440 Hz tone played for
# SECONDS while busy loops keep half the cores occupied, counted as runs of 16 or more zero
# samples and as fades of the tone's envelope, beside the holes the program wrote to its error
# log (output.underrun). See bench/sound_gaps.py.
#   bench/sound_gaps.sh [PROGRAM] [SECONDS] [PRESETS...]
# PROGRAM defaults to the Release build of ./run.sh, SECONDS to 60, PRESETS to "low standard
# stable". VELBRA_BENCH_LOAD=0 leaves the cores idle, =2 runs the busy loops in a session of
# their own (as another program's, which the kernel's autogroups schedule apart from ours); VELBRA_BENCH_SOUND=latency or holes measures
# only the one; VELBRA_BENCH_SOUND=settle measures the key-to-sound times right after a preset
# change (the debug server sets it), and =all everything. Beside the counts: the server's own
# count of the times it found the stream empty and whether the monitor lost sound.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/release/bin/velbra}"
seconds="${2:-60}"
shift $(( $# > 2 ? 2 : $# ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ca65 -o "$work/beep.o" "$root/tests/end_to_end/program/roms/beep.s"
ld65 -C "$root/tests/end_to_end/core_program/roms/nrom32.cfg" -o "$work/beep.nes" "$work/beep.o"
ca65 -o "$work/key_beep.o" "$root/bench/roms/key_beep.s"
ld65 -C "$root/bench/roms/nrom.cfg" -o "$work/key_beep.nes" "$work/key_beep.o"
# The server names each stream it found empty at its debug level.
export VELBRA_SOUND_SERVER_LOG="${VELBRA_SOUND_SERVER_LOG:-debug}"
exec "$root/tests/end_to_end/program/program_session.sh" "${VELBRA_PYTHON:-/usr/bin/python3}" "$root/bench/sound_gaps.py" "$program" \
  "$work/beep.nes" "$work/key_beep.nes" "$@" --seconds "$seconds" --load "${VELBRA_BENCH_LOAD:-1}" \
  --what "${VELBRA_BENCH_SOUND:-both}"
