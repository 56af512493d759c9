#!/usr/bin/env bash
# Builds the fuzzers (clang, ASan + UBSan) and runs each for a bounded time from its seed corpus.
# New inputs go to a scratch corpus in the build folder, so the corpus in the tree stays small; a
# finding stops the run with the fuzzer's report and the crashing input. An input that takes
# more than 30 s is a finding too: a hang, such as an open() that waits on a FIFO.
# Usage: tools/fuzz.sh [SECONDS_EACH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

"$root/tools/setup.sh" "$build" -DSKYWEAVE_FUZZ=ON -DSKYWEAVE_SANITIZE=ON -DSKYWEAVE_BENCH=OFF \
  -DSKYWEAVE_WINDOWS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -- --target fuzzers

# One fuzzer per core at a time.
run_one() {
  local fuzzer=$1 name part scratch
  name=$(basename "$fuzzer"); name=${name#fuzz_}
  part=$(basename "$(dirname "$fuzzer")")
  scratch="$build/fuzz/$part/corpus-$name"
  mkdir -p "$scratch"
  if "$fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$scratch/" \
       "$scratch" "$root/fuzz/$part/corpus/$name" > "$scratch.log" 2>&1; then
    echo "== $part/$name: clean after ${seconds}s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch.log" | grep -o '[0-9]*$') runs)"
  else
    echo "== $part/$name: FINDING"; cat "$scratch.log"; return 1
  fi
}
export -f run_one
export build root seconds
find "$build/fuzz" -maxdepth 2 -type f -name 'fuzz_*' -perm -u+x | sort \
  | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {}
