#!/usr/bin/env bash
# Pictures shown of each TV effect on a two-core computer without a GPU: bench/frame_pacing.sh
# (a ROM that changes its backdrop every frame, read from the X server) for every effect, with
# the whole session (X server, sound server, program) held to two cores by taskset and llvmpipe
# to two threads, in the window at its default size, full screen and paused. Prints, per run,
# the pictures shown of those published and the program's CPU.
#   bench/effects_pacing.sh [PROGRAM] [CORES] [EFFECT...]
# PROGRAM defaults to the Release build of ./run.sh, CORES to 0,1; EFFECT (display.tvEffect
# values) defaults to all seven. VELBRA_PACING_STATES names the states (default all three).
# VELBRA_PACING_BUSY=1 runs a busy loop on each of the cores beside the session, as another
# program keeping a two-core computer busy would.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/release/bin/velbra}"
cores="${2:-0,1}"
shift $(($# < 2 ? $# : 2))
effects=("$@")
known=(off scanlineSoft scanline ntsc pal crt crtFlat)
[ ${#effects[@]} -gt 0 ] || effects=("${known[@]}")
# The program drops a value it does not know and shows no effect, which would measure "off".
for effect in "${effects[@]}"; do
  if [[ " ${known[*]} " != *" $effect "* ]]; then
    echo "effects_pacing.sh: unknown effect '$effect' (one of: ${known[*]})" >&2
    exit 2
  fi
done
read -r -a states <<<"${VELBRA_PACING_STATES:-window fullscreen paused}"
busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
if [ "${VELBRA_PACING_BUSY:-0}" = 1 ]; then
  IFS=, read -r -a ranges <<<"$cores"
  for range in "${ranges[@]}"; do
    for ((core = ${range%-*}; core <= ${range#*-}; ++core)); do
      taskset -c "$core" bash -c 'while :; do :; done' &
      busy+=($!)
    done
  done
  echo "busy loops on cores $cores"
fi
for effect in "${effects[@]}"; do
  for state in "${states[@]}"; do
    LP_NUM_THREADS=2 taskset -c "$cores" "$root/bench/frame_pacing.sh" "$program" 10 "$effect" "$state"
    echo
  done
done
