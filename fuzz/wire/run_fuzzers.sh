#!/bin/sh
# Runs each fuzzer of the wire formats for a bounded time, starting from the corpus kept here.
# New inputs go to a scratch corpus in the build folder, so the one in the repository stays small.
#   fuzz/wire/run_fuzzers.sh BUILD_DIR [SECONDS_EACH] [TARGET...]
set -eu
build=${1:?usage: run_fuzzers.sh BUILD_DIR [SECONDS_EACH] [TARGET...]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
shift $(( $# < 2 ? $# : 2 ))
targets=${*:-tcp_inbox position_datagram client_message preferences}
for target in $targets; do
  scratch="$build/fuzz/wire/corpus-$target"
  mkdir -p "$scratch"
  echo "== fuzz_$target for ${seconds}s"
  "$build/fuzz/wire/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/wire/" "$scratch" "$here/corpus/$target"
done
