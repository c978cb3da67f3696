#!/usr/bin/env bash
# Builds TUNEMILL if needed and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tunemill -j "$(nproc)" >/dev/null
exec build/tunemill
