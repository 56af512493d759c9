#!/usr/bin/env bash
# Writes screenshots of the settings dialog in Solo and in Crewed mode, with the plane list and
# the chat console open, to out/screens/ (the demo writes the screens with traffic).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/tools/setup.sh" "$build" -- --target skyweave-sim Skyweave
out="$root/out/screens"
rm -rf "$out" && mkdir -p "$out"

run() {  # run NAME ACTIONS...: one pilot in its own folder, scripted
  local name=$1; shift
  local actions=()
  for action in "$@"; do actions+=(--at "$action"); done
  "$build/simhost/skyweave-sim" --plugin "$build/Skyweave/lin_x64/Skyweave.xpl" \
    --folder "$out/$name" --seconds 6 --fast "${actions[@]}" >/dev/null
}

common=("0.5 menu Skyweave/Plane Window/Toggle Plane List"
        "1 key TAB" "1.2 text Cleared for the approach"
        "2 menu Skyweave/Plane Window/Control & Settings"
        "2.5 field \"User ID:\" alice" "2.6 field Password: secret"
        "2.7 field Call/Nickname: N172SP")
run solo "${common[@]}" "5 screenshot $out/dialog-solo.png"
run crewed "${common[@]}" "3 widget Crewed" "3.2 field \"Crew ID:\" Heavy1" "3.4 widget Co-Pilot" \
  "5 screenshot $out/dialog-crewed.png"
echo "Screenshots: $out/dialog-solo.png $out/dialog-crewed.png"
