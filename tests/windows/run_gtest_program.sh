#!/usr/bin/env bash
# Runs a whole gtest program of the Windows build under Wine as one test. The program's own exit
# status is not enough: a run that found no tests, or skipped some, also ends with 0. So this
# reads the summary too, and fails unless at least one test ran and none was skipped.
# Usage: run_gtest_program.sh WINE_RUN PROGRAM.exe [gtest arguments...]
set -uo pipefail
wine_run=$1
program=$2

output=$("$wine_run" "$program" --gtest_brief=1 "${@:3}" 2>&1)
status=$?
printf '%s\n' "$output"
if [[ $status != 0 ]]; then
  echo "$(basename "$program") ended with status $status"; exit 1
fi
passed=$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\.\r\{0,1\}$/\1/p' <<<"$output")
if [[ -z "$passed" || "$passed" == 0 ]]; then
  echo "$(basename "$program") ran no test"; exit 1
fi
if grep -q '^\[  SKIPPED \]' <<<"$output"; then
  echo "$(basename "$program") skipped tests"; exit 1
fi
