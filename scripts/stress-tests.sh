#!/usr/bin/env bash
# The load hunt, run by hand (CI runs ./test.sh): every ctest entry of a built tree, or those a
# ctest regex names, run VELBRA_STRESS_ROUNDS times (default 20) while busy loops keep the cores
# busy, twice as many loops as cores, so a test that passes only on an idle machine shows.
# Failures are listed at the end with their logs kept (in <tree>/stress/ unless told).
# Usage: scripts/stress-tests.sh [tree] [ctest -R regex]
# VELBRA_STRESS_CTEST_ARGS adds ctest options ("-L gui", or "-LE gui" for the ThreadSanitizer
# tree); VELBRA_STRESS_CPUS (such as 13,14) holds the tests and the loops to those cores, as a
# two-core CI machine is (by default every core, VELBRA_JOBS entries at a time);
# VELBRA_STRESS_LOGS names the logs' folder (default <tree>/stress), so that two hunts held to
# cores of their own (the window entries and the threaded ones) can run side by side.
# VELBRA_STRESS_PAUSE (such as "openbox velbra") names processes of the hunt's own entries to
# stop now and then, each stop 0-400 ms after the last and as long: a window manager or a
# program the machine leaves without a core, as a loaded CI machine does for longer than busy
# loops alone make happen.
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build/test}
filter=${2:-.}
rounds=${VELBRA_STRESS_ROUNDS:-20}
cpus=${VELBRA_STRESS_CPUS:-}
pin=()
if [ -n "$cpus" ]; then
  pin=(taskset -c "$cpus")
  cores=$(awk -F, '{ n = 0; for (i = 1; i <= NF; i++) { split($i, r, "-"); n += (r[2] == "" ? 1 : r[2] - r[1] + 1) } print n }' <<<"$cpus")
else
  cores=$(nproc)
fi
jobs=${VELBRA_JOBS:-$cores}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}

logs=${VELBRA_STRESS_LOGS:-$tree/stress}
mkdir -p "$logs"
loops=()
stop_loops() { [ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null || true; }
trap stop_loops EXIT
for _ in $(seq 1 $((cores * 2))); do
  "${pin[@]}" bash -c 'while :; do :; done' &
  loops+=($!)
done

# The processes named in VELBRA_STRESS_PAUSE that descend from this script, stopped together
# for a random spell and let go again; the ones held are let go when the hunt ends.
pause_at_random() {
  local held=
  trap '[ -z "$held" ] || kill -CONT $held 2>/dev/null; exit 0' TERM
  while :; do
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    held=$(ps -eo pid=,ppid=,comm= | awk -v root="$hunt" -v names=" $VELBRA_STRESS_PAUSE " '
      { parent[$1] = $2; name[$1] = $3 }
      END {
        for (p in parent) {
          if (!index(names, " " name[p] " ")) continue
          for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { printf "%s ", p; break }
        }
      }')
    [ -n "$held" ] || continue
    # shellcheck disable=SC2086
    kill -STOP $held 2>/dev/null || true
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    # shellcheck disable=SC2086
    kill -CONT $held 2>/dev/null || true
    held=
  done
}
hunt=$$
if [ -n "${VELBRA_STRESS_PAUSE:-}" ]; then
  pause_at_random &
  loops+=($!)
fi

failed=()
total=0
for round in $(seq 1 "$rounds"); do
  log="$logs/round-$round.log"
  # shellcheck disable=SC2086
  if "${pin[@]}" ctest --test-dir "$tree" -R "$filter" -j "$jobs" ${VELBRA_STRESS_CTEST_ARGS:-} \
    --output-on-failure >"$log" 2>&1; then
    echo "stress: round $round passed ($(grep -o 'Total Test time (real) = *[0-9.]* sec' "$log" | grep -o '[0-9.]* sec'))"
  else
    names=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*$/\1/p' "$log" | tr '\n' ' ')
    echo "stress: round $round failed: $names(see $log)"
    failed+=("$round: $names")
    # The failed cases of GoogleTest programs, as their summaries name them.
    grep -o '^\[  FAILED  \] [^ ]*' "$log" | sort -u | sed 's/^/    /' || true
    total=$((total + $(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*$/\1/p' "$log" | wc -l)))
  fi
done
echo "stress: $rounds rounds, ${#failed[@]} with failures, $total failed entries in all"
for line in "${failed[@]}"; do echo "  round $line"; done
[ ${#failed[@]} -eq 0 ]
