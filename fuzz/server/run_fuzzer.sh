#!/bin/sh
# Runs the relay's fuzzer for a bounded time from the corpus kept here; new inputs go to a
# scratch corpus in the build folder, so the one in the repository stays small.
#   fuzz/server/run_fuzzer.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?usage: run_fuzzer.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
scratch="$build/fuzz/server/corpus"
mkdir -p "$scratch"
echo "== fuzz_relay_input for ${seconds}s"
"$build/fuzz/server/fuzz_relay_input" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/fuzz/server/" "$scratch" "$here/corpus"
