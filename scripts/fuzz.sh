#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a fixed time: scripts/fuzz.sh [seconds per target, default 30].
# Findings are written to build-fuzz/findings/; new inputs grow build-fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTUNEMILL_FUZZ=ON -DTUNEMILL_SANITIZE=ON -DTUNEMILL_BENCH=OFF \
  -DTUNEMILL_E2E=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets
mkdir -p build-fuzz/findings
for target in build-fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  corpus=$root/build-fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "== $name: $seconds s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$root/build-fuzz/findings/" \
    -max_len=70000 "$corpus" "$root/fuzz/corpus/$name" 2>&1 | grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Done' || true
  if compgen -G "build-fuzz/findings/*" >/dev/null; then
    echo "$name found a fault; the input is in build-fuzz/findings/" >&2
    exit 1
  fi
done
