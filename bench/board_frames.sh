#!/usr/bin/env bash
# Per-board frame figures of the whole program (fc-test-rom, the product's way to a cartridge):
# host instructions a frame under callgrind, and with the speed peer (Debian's
# libretro-nestopia through ../shared/tools/retrobench.c) the user time of PAIRS alternating
# runs of FRAMES frames each, ours / the peer's.
#   bench/board_frames.sh [--no-idle-skip | --both] [--programs-only] [FRAMES [PAIRS]]
#     (defaults 6000 and 7; PAIRS 0: no timings)
# The cartridges: the shared test ROMs nestest and MMC1_A12, the bench's own boards, then every
# program of the shared nes/programs/ folder (demos and small games, which keep the CPU and the
# picture unit busy all frame). --programs-only measures those alone.
# The bench's own boards include nrom_split (64 sprites, the scroll changed every frame, a
# sprite-zero split, the frame IRQ left pending) and nrom_poll (rendering off, $2002 polled).
# --no-idle-skip runs our side with the CPU stepping every iteration of a wait loop
# (fc-test-rom --no-idle-skip; counting delay loops still pass at once, which is exact): the
# figures a program that never waits would see; --both prints both, the skip on and off, side
# by side.
# The bench's tools (valgrind, the peer) are installed when missing (scripts/setup.sh --tests).
# Callgrind counts run VELBRA_BENCH_JOBS at a time (default 4) before the timed pairs.
# VELBRA_BENCH_CPU pins both sides' timed runs to that one core (default: the last core), so
# that a loaded machine moves them less; the load average is printed before and after.
# VELBRA_FC_TEST_ROM names another build of fc-test-rom to measure instead of this tree's;
# VELBRA_SHARED_DIR the shared folder (test data, the peer's bench tool) when this tree is not
# beside it (a work tree elsewhere).
# Instructions a frame are (run of 700 frames - run of 200 frames) / 500: start-up and the
# first frames drop out.
set -euo pipefail
cd "$(dirname "$0")/.."
modes=(on)
programs_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-idle-skip) modes=(off); shift ;;
    --both) modes=(on off); shift ;;
    --programs-only) programs_only=1; shift ;;
    *) break ;;
  esac
done
frames=${1:-6000}
pairs=${2:-7}
tree=build/bench
peer=/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so
if ! command -v valgrind >/dev/null 2>&1 || { [ "$pairs" -gt 0 ] && [ ! -f "$peer" ]; }; then
  bash scripts/setup.sh --tests
fi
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

retrobench=
if [ "$pairs" -gt 0 ] && [ -f "$peer" ]; then
  retrobench="$tree/retrobench"
  cc -O2 -o "$retrobench" "$shared/tools/retrobench.c" -ldl
fi

skip_flags() { [ "$1" = off ] && echo --no-idle-skip; true; }
instructions() {  # ROM FRAMES MODE: callgrind's total (a long script time limit: callgrind is slow)
  # The cartridges have no result protocol: the tool's status is not the point.
  # shellcheck disable=SC2046
  { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" "$1" --frames "$2" \
    --time-limit 60000 $(skip_flags "$3") 2>&1 || true; } | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
per_frame() {  # ROM MODE: M instructions a frame
  local short long
  short=$(instructions "$1" 200 "$2")
  long=$(instructions "$1" 700 "$2")
  awk -v a="$short" -v b="$long" 'BEGIN { printf "%.2f", (b - a) / 500 / 1e6 }'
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

# The callgrind counts first, several at a time (they are not timed).
mkdir -p "$tree"
counts=$(mktemp -d "$tree/bench-counts.XXXXXX")  # runs side by side keep theirs apart
trap 'rm -rf "$counts"' EXIT
jobs=${VELBRA_BENCH_JOBS:-4}
n=0
for rom in "${roms[@]}"; do
  for mode in "${modes[@]}"; do
    per_frame "$rom" "$mode" >"$counts/$n.$mode" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  done
  n=$((n + 1))
done
wait

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)  idle skip: ${modes[*]}"
header=(cartridge)
for mode in "${modes[@]}"; do header+=("M/frame $mode" "ours s $mode" "peer s" "ratio $mode"); done
printf '%-14s' "${header[0]}"
printf ' %12s' "${header[@]:1}"
echo
n=0
for rom in "${roms[@]}"; do
  row=()
  for mode in "${modes[@]}"; do
    per_frame=$(cat "$counts/$n.$mode")
    ours=- theirs=- ratio=-
    if [ -n "$retrobench" ]; then
      # The median of the pairs' ratios: a pair runs back to back on one core, so a load that
      # changes between pairs moves both of its runs alike.
      ratios=() ours_all=() theirs_all=()
      for _ in $(seq "$pairs"); do
        # shellcheck disable=SC2046
        a=$(user_time "$tool" "$rom" --frames "$frames" $(skip_flags "$mode"))
        b=$(user_time "$retrobench" "$peer" "$rom" "$frames")
        ours_all+=("$a") theirs_all+=("$b")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
      done
      ours=$(printf '%s\n' "${ours_all[@]}" | median)
      theirs=$(printf '%s\n' "${theirs_all[@]}" | median)
      ratio=$(printf '%s\n' "${ratios[@]}" | median | awk '{ printf "%.3f", $1 }')
    fi
    row+=("$per_frame" "$ours" "$theirs" "$ratio")
  done
  printf '%-14s' "$(basename "$rom" | sed 's/\.[nN][eE][sS]$//')"
  printf ' %12s' "${row[@]}"
  echo
  n=$((n + 1))
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
