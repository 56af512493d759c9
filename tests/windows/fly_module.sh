#!/usr/bin/env bash
# Flies a Windows plug-in module for a few simulated seconds in the Windows stand-in simulator
# under Wine, from a fresh pilot folder, and checks that it loaded, drew its window, caused no
# misuse of the host interface and left nothing registered.
# Usage: fly_module.sh WINE_RUN SKYWEAVE_SIM_EXE MODULE EXPECTED_TEXT
set -euo pipefail
wine_run=$1
sim=$2
module=$3
expected_text=$4

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failed=0
"$wine_run" "$sim" --plugin "$module" --folder "$folder" --seconds 2 --fast \
  --status "$folder/status.json" >"$folder/output.txt" 2>&1 \
  || { echo "skyweave-sim.exe exited $?"; failed=1; }
cat "$folder/output.txt"

grep -q "the plug-in left nothing registered" "$folder/output.txt" \
  || { echo "leftovers"; failed=1; }
grep -q '"misuse":0' "$folder/status.json" || { echo "misuse logged"; failed=1; }
grep -qF "$expected_text" "$folder/status.json" || { echo "no \"$expected_text\" drawn"; failed=1; }
[[ -f "$folder/Resources/plugins/Skyweave/win_x64/Skyweave.xpl" ]] \
  || { echo "not installed as win_x64/Skyweave.xpl"; failed=1; }
exit $failed
