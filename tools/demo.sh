#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: five simulated pilots fly together through
# the relay server (60 s), then a summary, a screenshot of each pilot's screen and a map land in
# out/demo/. Options go to skyweave-demo (--seconds, --fps, --output, --windows-pilot for one
# pilot flying the Windows module under Wine, --relays N for N relays joined through NATS; see
# its --help).
#
# Without --windows-pilot only what the demo flies is installed and built, in build-demo/: no
# MinGW-w64, Wine or Windows build. With it, the demo runs from the full build in build/ (the one
# tools/test.sh makes), so neither folder is ever reconfigured by the other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-demo"
configure=(-DSKYWEAVE_WINDOWS=OFF -DSKYWEAVE_BENCH=OFF)
for argument in "$@"; do
  if [[ "$argument" == --windows-pilot ]]; then
    build="$root/build"
    configure=()
  fi
done
"$root/tools/setup.sh" "$build" "${configure[@]}" -- --target skyweave-demo
cd "$root"
exec "$build/tools/demo/skyweave-demo" "$@"
