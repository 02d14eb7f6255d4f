#!/usr/bin/env bash
# Per-board frame figures of the whole program (fc-test-rom, the product's way to a cartridge):
# host instructions a frame under callgrind, and with the speed peer (Debian's
# libretro-nestopia through ../shared/tools/retrobench.c) the user time of PAIRS alternating
# runs of FRAMES frames each, ours / the peer's.
#   bench/board_frames.sh [--no-idle-skip] [--programs-only] [FRAMES [PAIRS]]
#     (defaults 6000 and 7; PAIRS 0: no timings)
# The cartridges: the shared test ROMs nestest and MMC1_A12, the bench's own boards, then every
# program of the shared nes/programs/ folder (demos and small games, which keep the CPU and the
# picture unit busy all frame). --programs-only measures those alone.
# --no-idle-skip runs our side with the CPU stepping every iteration of a wait loop
# (fc-test-rom --no-idle-skip): the figures a program that never waits would see.
# VELBRA_BENCH_CPU pins both sides' timed runs to that one core (default: the last core), so
# that a loaded machine moves them less; the load average is printed before and after.
# VELBRA_FC_TEST_ROM names another build of fc-test-rom to measure instead of this tree's;
# VELBRA_SHARED_DIR the shared folder (test data, the peer's bench tool) when this tree is not
# beside it (a work tree elsewhere).
# Instructions a frame are (run of 700 frames - run of 200 frames) / 500: start-up and the
# first frames drop out.
set -euo pipefail
cd "$(dirname "$0")/.."
skip_flag=()
programs_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-idle-skip) skip_flag=(--no-idle-skip); shift ;;
    --programs-only) programs_only=1; shift ;;
    *) break ;;
  esac
done
frames=${1:-6000}
pairs=${2:-7}
tree=build/bench
# The tree is built unless another build of the tool is named and only programs are measured.
if [ -z "${VELBRA_FC_TEST_ROM:-}" ] || [ "$programs_only" = 0 ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELBRA_BUILD_BENCH=ON \
    -DVELBRA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$tree" -j 4 --target fc-test-rom velbra_builtin_plugins velbra_bench_carts >/dev/null
fi
tool=${VELBRA_FC_TEST_ROM:-$tree/bin/fc-test-rom}  # another build of the tool, to compare
carts="$tree/bench_carts"
shared=${VELBRA_SHARED_DIR:-../shared}
testdata=${VELBRA_TESTDATA_DIR:-$shared/testdata}
roms=()
if [ "$programs_only" = 0 ]; then
  roms=("$testdata/nes/nestest.nes" "$testdata/nes/MMC1_A12/mmc1_a12.nes")
  while read -r name _; do
    [[ "$name" =~ ^[a-z] ]] && roms+=("$carts/$name.nes")
  done <bench/carts/carts.txt
fi
for program in "$testdata"/nes/programs/*; do
  case "${program,,}" in *.nes) roms+=("$program") ;; esac
done
cpu=${VELBRA_BENCH_CPU:-$(($(nproc) - 1))}
pin=(taskset -c "$cpu")
command -v taskset >/dev/null 2>&1 || pin=()

peer=/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so
retrobench=
if [ "$pairs" -gt 0 ] && [ -f "$peer" ]; then
  retrobench="$tree/retrobench"
  cc -O2 -o "$retrobench" "$shared/tools/retrobench.c" -ldl
fi

instructions() {  # ROM FRAMES: callgrind's total (a long script time limit: callgrind is slow)
  # The cartridges have no result protocol: the tool's status is not the point.
  { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" "$1" --frames "$2" \
    --time-limit 60000 "${skip_flag[@]}" 2>&1 || true; } | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
user_time() {  # COMMAND...: user seconds
  local out
  out=$(mktemp)
  /usr/bin/time -o "$out" -f %U "${pin[@]}" "$@" >/dev/null 2>&1 || true
  tail -1 "$out"
  rm -f "$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The tool's remembered trials in a folder of this tree's own: other builds of the tool on the
# machine (other work trees) remember theirs in the shared one, and a run that found another
# build's record there would try every package again inside the measured frames.
# VELBRA_BENCH_CACHE names another such folder (runs of two builds side by side).
export XDG_CACHE_HOME="${VELBRA_BENCH_CACHE:-$PWD/$tree/bench-cache}"
mkdir -p "$XDG_CACHE_HOME"

# One run first, untimed: a new build of the tool tries the built-in packages once and
# remembers them, as a new build of the product does; the timed runs start as later starts do.
"$tool" "${roms[0]}" --frames 1 >/dev/null 2>&1 || true

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)  idle skip: $([ ${#skip_flag[@]} = 0 ] && echo on || echo off)"
printf '%-14s %12s %10s %10s %8s\n' cartridge "M insn/frame" "ours s" "peer s" ratio
for rom in "${roms[@]}"; do
  short=$(instructions "$rom" 200)
  long=$(instructions "$rom" 700)
  per_frame=$(awk -v a="$short" -v b="$long" 'BEGIN { printf "%.2f", (b - a) / 500 / 1e6 }')
  ours=- theirs=- ratio=-
  if [ -n "$retrobench" ]; then
    # The median of the pairs' ratios: a pair runs back to back on one core, so a load that
    # changes between pairs moves both of its runs alike.
    ratios=() ours_all=() theirs_all=()
    for _ in $(seq "$pairs"); do
      a=$(user_time "$tool" "$rom" --frames "$frames" "${skip_flag[@]}")
      b=$(user_time "$retrobench" "$peer" "$rom" "$frames")
      ours_all+=("$a") theirs_all+=("$b")
      ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
    done
    ours=$(printf '%s\n' "${ours_all[@]}" | median)
    theirs=$(printf '%s\n' "${theirs_all[@]}" | median)
    ratio=$(printf '%s\n' "${ratios[@]}" | median | awk '{ printf "%.3f", $1 }')
  fi
  printf '%-14s %12s %10s %10s %8s\n' "$(basename "$rom" | sed 's/\.[nN][eE][sS]$//')" "$per_frame" "$ours" "$theirs" "$ratio"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
