#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: five simulated pilots fly together through
# the relay server (60 s), then a summary, a screenshot of each pilot's screen and a map land in
# out/demo/. Options go to skyweave-demo (--seconds, --fps, --output, --windows-pilot for one
# pilot flying the Windows module under Wine, --relays N for N relays joined through NATS; see
# its --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/tools/setup.sh" "$build"
cd "$root"
exec "$build/tools/demo/skyweave-demo" "$@"
