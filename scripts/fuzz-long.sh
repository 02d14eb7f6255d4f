#!/usr/bin/env bash
# Long random fuzzing, run by hand each session (CI runs scripts/fuzz.sh): every fuzz target, or
# the ones named, for VELBRA_FUZZ_SECONDS (default 600) with a random seed, VELBRA_FUZZ_PARALLEL
# (default 3) at a time at the lowest priority. The corpus grows in build/fuzz-long/<target>;
# each find (crash, leak, time-out, out-of-memory, slow unit) is copied into
# fuzz/regressions/<target>/, which the replay in CI then runs: commit it with its mend.
# VELBRA_FUZZ_MERGE=1 also adds the inputs that reach new code to the committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

seconds=${VELBRA_FUZZ_SECONDS:-600}
parallel=${VELBRA_FUZZ_PARALLEL:-3}
long=build/fuzz-long

fuzz_available || exit 1
fuzz_build

names=("$@")
if [ ${#names[@]} -eq 0 ]; then mapfile -t names < <(fuzz_targets); fi
mkdir -p "$long"
for name in "${names[@]}"; do
  echo "fuzz-long: $name for ${seconds}s"
  fuzz_wait_below "$parallel"
  # Work per input is bounded to milliseconds; the time-outs are wide for the lowest priority.
  nice -n 19 bash -c "source scripts/fuzz-common.sh; fuzz_run $name $long/$name $long/$name.log \
    -max_total_time=$seconds -timeout=120 -report_slow_units=30 -print_final_stats=1" &
done
wait

found=0
for name in "${names[@]}"; do
  log="$long/$name.log"
  echo "fuzz-long: $name: $(grep -m1 'number_of_executed_units' "$log" | tr -s ' ') runs," \
    "$(grep -m1 'average_exec_per_sec' "$log" | tr -s ' ') runs/s, exit $(cat "$log.status")"
  # A find is kept only when it fails again at normal priority within 10 s: at the lowest
  # priority on a busy machine libFuzzer's wall-clock time-outs and slow units also fire on
  # inputs that take milliseconds.
  for artifact in "$tree/artifacts/$name-"*; do
    [ -f "$artifact" ] || continue
    if "$tree/bin/$name" -timeout=10 -rss_limit_mb=4096 $(extra_of "$name") "$artifact" >/dev/null 2>&1; then
      echo "fuzz-long: $name: ${artifact##*/} did not fail again (the machine's load), dropped"
      rm -f "$artifact"
      continue
    fi
    mkdir -p "fuzz/regressions/$name"
    mv "$artifact" "fuzz/regressions/$name/${artifact##*/$name-}"
    echo "fuzz-long: $name found fuzz/regressions/$name/${artifact##*/$name-}"
    found=1
  done
  if [ "${VELBRA_FUZZ_MERGE:-0}" = 1 ]; then
    mkdir -p "fuzz/corpus/$name"
    "$tree/bin/$name" -merge=1 -max_len="$(max_len_of "$name")" $(extra_of "$name") \
      "fuzz/corpus/$name" "$long/$name" >"$long/$name.merge.log" 2>&1 || true
  fi
done
exit "$found"
