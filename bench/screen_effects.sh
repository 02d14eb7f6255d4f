#!/usr/bin/env bash
# The screen effects' cost, load-independent: host instructions of one 1280 x 960 frame of each
# effect in the screen bench (llvmpipe with its rasteriser on the calling thread), under callgrind;
# then the time of a frame at the default window's 880 x 720 with llvmpipe on two threads
# (LP_NUM_THREADS=2, as on a two-core computer without a GPU), which depends on the load.
#   bench/screen_effects.sh [EFFECT...]      (defaults 0 to 6)
# VELBRA_BENCH names another build of velbra_bench to measure instead of this tree's.
# A frame is (run with one frame of the effect - run with one plain frame): start-up, the GL
# objects and the plain frame drop out. Each run goes twice and the second counts: the first may
# fill Mesa's shader cache, whose compiling is not a frame's cost.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=build/bench
if [ -z "${VELBRA_BENCH:-}" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELBRA_BUILD_BENCH=ON \
    -DVELBRA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$tree" -j 4 --target velbra_bench >/dev/null
fi
bench=${VELBRA_BENCH:-$tree/bin/velbra_bench}
effects=("$@")
[ ${#effects[@]} -gt 0 ] || effects=(0 1 2 3 4 5 6)

instructions() {  # EFFECT: callgrind's total for a run of one frame
  local run
  for run in 1 2; do
    LP_NUM_THREADS=0 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" \
      --benchmark_filter="BM_ScreenFrame/effect:$1/toolkit:0/size:0/" --benchmark_min_time=0.000001 2>&1 |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  done | tail -1
}

plain=$(instructions 0)
printf '%-8s %14s\n' effect "Ir a frame"
for e in "${effects[@]}"; do
  [ "$e" = 0 ] && { printf '%-8s %14s\n' 0 "(reference)"; continue; }
  printf '%-8s %14d\n' "$e" $(($(instructions "$e") - plain))
done

printf '\n%-8s %14s %14s   (880 x 720, LP_NUM_THREADS=2; load %s)\n' effect "ms a frame" "UI CPU ms" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
for e in "${effects[@]}"; do
  LP_NUM_THREADS=2 "$bench" --benchmark_filter="BM_ScreenFrame/effect:$e/toolkit:0/size:1/" \
    --benchmark_min_time=2 --benchmark_format=csv 2>/dev/null |
    awk -F, -v e="$e" 'NR > 1 && $1 ~ /BM_ScreenFrame/ { printf "%-8s %14.2f %14.2f\n", e, $3, $NF }'
done
