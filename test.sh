#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (ASan + UBSan) and runs every test,
# replays and fuzzes the fuzz targets deterministically, then builds the core with
# ThreadSanitizer and runs its threaded test areas. VELBRA_JOBS sets the jobs (default all cores).
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh

jobs=${VELBRA_JOBS:-$(nproc)}
tree=build/test
cmake -S . -B "$tree" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELBRA_SANITIZE=ON \
  -DVELBRA_BUILD_TESTS=ON
cmake --build "$tree" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$tree" -j "$jobs" --output-on-failure --no-tests=error

# libFuzzer targets: built with clang in build/fuzz, every committed input replayed, then a fixed-seed run each.
bash scripts/fuzz.sh

# The core again under ThreadSanitizer, running only the test areas that take locks or run threads.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELBRA_TSAN=ON \
  -DVELBRA_BUILD_TESTS=ON
cmake --build "$tsan" -j "$jobs"

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
# The window tests run in the sanitizer tree above; under ThreadSanitizer's slowdown the window
# manager's timing, not the program's threads, decides them.
ctest --test-dir "$tsan" -j "$jobs" --output-on-failure --no-tests=error -LE gui
