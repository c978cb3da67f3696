#!/usr/bin/env bash
# Builds TUNEMILL and runs every test: the normal build with all tests (the real-terminal
# runs included), then a build under AddressSanitizer and UndefinedBehaviorSanitizer that
# runs the unit tests again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# Tests whose suite ends in "Timing" measure real time (audio pacing, key presses at known
# times): they run one at a time, after the rest, so that the tests themselves do not load
# the machine. Their tolerances hold on a loaded machine; none is ever run twice.
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 -E 'Timing\.'
ctest --test-dir build --output-on-failure --timeout 600 -R 'Timing\.'

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTUNEMILL_SANITIZE=ON -DTUNEMILL_BENCH=OFF \
  -DTUNEMILL_E2E=OFF
cmake --build build-sanitize -j "$jobs" --target unit_tests
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600 -E 'Timing\.'
ctest --test-dir build-sanitize --output-on-failure --timeout 600 -R 'Timing\.'


# The parsers of outside input, fuzzed for a short, fixed time each.
scripts/fuzz.sh 30
