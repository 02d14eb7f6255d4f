#!/usr/bin/env bash
# The CI fuzz step: builds the libFuzzer targets (fuzz/, a separate clang tree in build/fuzz),
# replays every committed corpus and regression input once (the tree's ctest), then fuzzes each
# target from the same inputs with a fixed seed for a fixed number of runs, so a tree passes or
# fails the same way every time. Without clang's fuzzer runtime it says so and skips.
# VELBRA_FUZZ_RUNS sets the runs per target (default 2000), VELBRA_FUZZ_SEED the seed (default 1);
# with --build it only builds the tree and writes the seeds.
# The long random runs are scripts/fuzz-long.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

runs=${VELBRA_FUZZ_RUNS:-2000}
seed=${VELBRA_FUZZ_SEED:-1}

fuzz_available || exit 0
fuzz_build
# --build: only the tree and its seeds (test.sh builds it while the other tree's tests run).
[ "${1:-}" = --build ] && exit 0

ctest --test-dir "$tree" -j "$jobs" --output-on-failure --no-tests=error

# Inputs of faults still open: replayed and reported, but not failing the step.
for dir in fuzz/pending/*/; do
  name=$(basename "$dir")
  [ -x "$tree/bin/$name" ] || continue
  for input in "$dir"*; do
    if timeout 300 "$tree/bin/$name" -rss_limit_mb=4096 "$input" >"$tree/pending.log" 2>&1; then
      echo "fuzz: pending $name input $(basename "$input") passes now: move it to fuzz/regressions/$name"
    else
      echo "fuzz: pending $name input $(basename "$input") still fails (known)"
    fi
  done
done

# A libFuzzer time-out here is a finding, not the machine's load: the limit is generous.
names=()
for name in $(fuzz_targets); do
  names+=("$name")
  rm -rf "$tree/work/$name"
  echo "fuzz: $name for $runs runs, seed $seed"
  fuzz_wait_below "$jobs"
  fuzz_run "$name" "$tree/work/$name" "$tree/$name.log" -seed="$seed" -runs="$runs" -timeout=120 \
    -print_final_stats=1 &
done
wait
for name in "${names[@]}"; do
  log="$tree/$name.log"
  if [ "$(cat "$log.status" 2>/dev/null)" != 0 ]; then
    tail -n 40 "$log"
    echo "fuzz: $name found a fault (the input is saved in $tree/artifacts; keep it in fuzz/regressions/$name)"
    exit 1
  fi
  echo "fuzz: $name: $(grep -m1 'number_of_executed_units' "$log" | awk '{print $2}') runs," \
    "$(grep -m1 'average_exec_per_sec' "$log" | awk '{print $2}') a second"
done
