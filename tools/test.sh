#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Usage: tools/test.sh [--sanitize]   (ASan + UBSan build in build-sanitize/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build="$root/build"
args=()
if [[ "${1:-}" == "--sanitize" ]]; then
  build="$root/build-sanitize"
  args=(-DSKYWEAVE_SANITIZE=ON -DSKYWEAVE_BENCH=OFF -DSKYWEAVE_WINDOWS=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
"$root/tools/setup.sh" "$build" "${args[@]}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
