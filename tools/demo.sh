#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/tools/setup.sh" "$build"
out="$root/out/demo"
mkdir -p "$out"
"$build/simhost/skyweave-sim" --plugin "$build/Skyweave/lin_x64/Skyweave.xpl" \
  --folder "$out/pilot" --seconds 10 --screenshot "$out/screen.png" "$@"
echo "Screenshot: $out/screen.png"
