#!/usr/bin/env bash
# The load hunt, run by hand (CI runs ./test.sh): every ctest entry of a built tree, or those a
# ctest regex names, run VELBRA_STRESS_ROUNDS times (default 20) while stress-ng keeps every core
# busy, so a test that passes only on an idle machine shows. Failures are listed at the end with
# their logs kept in <tree>/stress/. Usage: scripts/stress-tests.sh [tree] [ctest -R regex]
# (VELBRA_STRESS_CTEST_ARGS adds ctest options, such as "-LE gui" for the ThreadSanitizer tree).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build/test}
filter=${2:-.}
rounds=${VELBRA_STRESS_ROUNDS:-20}
jobs=${VELBRA_JOBS:-$(nproc)}
command -v stress-ng >/dev/null || { apt-get update && apt-get install -y --no-install-recommends stress-ng; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}

mkdir -p "$tree/stress"
stress-ng --cpu "$(nproc)" --cpu-method all --quiet &
load=$!
trap 'kill $load 2>/dev/null || true' EXIT

failed=()
for round in $(seq 1 "$rounds"); do
  log="$tree/stress/round-$round.log"
  # shellcheck disable=SC2086
  if ctest --test-dir "$tree" -R "$filter" -j "$jobs" ${VELBRA_STRESS_CTEST_ARGS:-} --output-on-failure >"$log" 2>&1; then
    echo "stress: round $round passed"
  else
    names=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*$/\1/p' "$log" | tr '\n' ' ')
    echo "stress: round $round failed: $names(see $log)"
    failed+=("$round: $names")
  fi
done
echo "stress: $rounds rounds, ${#failed[@]} with failures"
for line in "${failed[@]}"; do echo "  round $line"; done
[ ${#failed[@]} -eq 0 ]
