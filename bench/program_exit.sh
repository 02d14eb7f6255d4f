#!/usr/bin/env bash
# The time from the program's window closing to the process's end, measured from outside in an
# X session of its own with a sound server (the end-to-end test's session):
#   bench/program_exit.sh [PROGRAM] [GAME.nes]
# PROGRAM defaults to the Release build of ./run.sh, GAME to the build's battery test cartridge.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/release/bin/velbra}"
game="${2:-}"
if [ -z "$game" ]; then
  game=$(ls "$root"/build/*/test_roms/beep.bin 2>/dev/null | head -n 1 || true)
  [ -n "$game" ] || { echo "program_exit: give a battery cartridge (no build has test_roms/beep.bin)" >&2; exit 1; }
fi
exec "$root/tests/end_to_end/program/program_session.sh" python3 "$root/bench/program_exit.py" "$program" "$game" \
  --runs "${VELBRA_BENCH_RUNS:-10}"
