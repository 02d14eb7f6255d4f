#!/usr/bin/env bash
# Builds the benchmark tree (-O2, no sanitizers) and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh --tests
tree=build/bench
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELBRA_BUILD_BENCH=ON -DVELBRA_BUILD_TESTS=OFF
cmake --build "$tree" -j "$(nproc)" --target bench
