#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (ASan + UBSan) and runs every test,
# replays and fuzzes the fuzz targets deterministically, then builds the core with
# ThreadSanitizer and runs its threaded test areas. VELBRA_JOBS sets the jobs (default all cores).
set -euo pipefail
cd "$(dirname "$0")"

# Each step prints its wall and CPU seconds (its own and its children's), so a slow run shows
# where the time went.
TIMEFORMAT='test.sh: %R s wall, %U s user, %S s system'
phase() {
  echo "test.sh: step $1"
  shift
  time "$@"
}

phase setup bash scripts/setup.sh --tests
phase format bash scripts/check-format.sh

jobs=${VELBRA_JOBS:-$(nproc)}
tree=build/test
tsan=build/tsan
phase configure cmake -S . -B "$tree" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELBRA_SANITIZE=ON \
  -DVELBRA_BUILD_TESTS=ON

# The sanitizer tree's tests leave the cores idle for long stretches (the window entries wait on
# the X server, the window manager and frames in real time): the libFuzzer tree and the core
# again under ThreadSanitizer build meanwhile at the lowest priority, in the time the tests leave.
# On a machine of few cores they start with the sanitizer tree's build, whose last links and
# longest units leave a core idle for minutes; with many cores that tail is short, and the two
# builds side by side would hold twice the compilers' memory. A process group of their own, so
# that a failing build or test run stops the whole group, but the same session: where the kernel
# groups each session for the scheduler (autogroup), niceness counts only within a session, and
# in a session of their own the side builds took half the cores from the tests beside them.
side_log=build/side-builds.log
mkdir -p build
export VELBRA_SIDE_JOBS=$jobs VELBRA_SIDE_TSAN=$tsan
start_side_builds() {
  set -m
  nice -n 19 bash -c '
  set -euo pipefail
  TIMEFORMAT="side builds: %R s wall, %U s user, %S s system"
  echo "side builds: fuzz tree"
  time bash scripts/fuzz.sh --build
  echo "side builds: ThreadSanitizer tree"
  time {
    cmake -S . -B "$VELBRA_SIDE_TSAN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELBRA_TSAN=ON -DVELBRA_BUILD_TESTS=ON
    cmake --build "$VELBRA_SIDE_TSAN" -j "$VELBRA_SIDE_JOBS"
  }' </dev/null >"$side_log" 2>&1 &
  side=$!
  set +m
  trap 'kill -- "-$side" 2>/dev/null || true' EXIT
}
side=
if [ "$jobs" -le 4 ]; then
  start_side_builds
fi
phase build cmake --build "$tree" -j "$jobs"
if [ -z "$side" ]; then
  start_side_builds
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Two entries more than cores: the window entries wait on their X servers much of the time, and
# once the side builds are done the cores would idle beside them.
phase ctest ctest --test-dir "$tree" -j "$((jobs + 2))" --output-on-failure --no-tests=error

echo "test.sh: step waiting for the side builds"
side_status=0
time wait "$side" || side_status=$?
if [ "$side_status" -ne 0 ]; then
  tail -n 60 "$side_log"
  echo "test.sh: building the fuzz or ThreadSanitizer tree failed (the whole log: $side_log)"
  exit 1
fi
trap - EXIT
grep '^side builds' "$side_log"

# libFuzzer targets: built with clang in build/fuzz, every committed input replayed, then a fixed-seed run each.
phase fuzz bash scripts/fuzz.sh

# The core again under ThreadSanitizer, running only the test areas that take locks or run threads.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
# The window tests run in the sanitizer tree above; under ThreadSanitizer's slowdown the window
# manager's timing, not the program's threads, decides them. A job more than cores: the long
# entries wait on their threads much of the time.
phase tsan-ctest ctest --test-dir "$tsan" -j "$((jobs + 1))" --output-on-failure --no-tests=error -LE gui
