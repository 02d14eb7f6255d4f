#!/usr/bin/env bash
# The program's start-up time to its first game frame and its memory after a minute of play, in
# an X session of its own with a sound server (the end-to-end test's session):
#   bench/program_startup.sh [PROGRAM] [GAME.nes]
# PROGRAM defaults to the Release build of ./run.sh, GAME to the shared test data's nestest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/release/bin/velbra}"
game="${2:-${VELBRA_TESTDATA_DIR:-$root/../shared/testdata}/nes/nestest.nes}"
exec "$root/tests/end_to_end/program/program_session.sh" python3 "$root/bench/program_startup.py" "$program" "$game" \
  --runs "${VELBRA_BENCH_RUNS:-5}" --play "${VELBRA_BENCH_PLAY:-60}"
