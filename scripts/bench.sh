#!/usr/bin/env bash
# Builds and runs every benchmark in bench/ in one go. Figures from a shared machine are
# noisy: compare the rows of one run with each other, not with another run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
for bench in build/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true
done
