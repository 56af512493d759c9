#!/usr/bin/env bash
# Checks the built module as a pilot would install it: it exports the five entry points and
# nothing else, leaves every host function for the simulator to resolve, and needs nothing but
# the C library's own objects (plus the sanitizer and C++ runtimes in a sanitizer build).
# Usage: check_module.sh MODULE [sanitizer-runtimes-allowed]
set -euo pipefail
module=$1
allow_sanitizers=${2:-0}
failed=0

exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
expected="XPluginDisable XPluginEnable XPluginReceiveMessage XPluginStart XPluginStop "
if [[ "$exports" != "$expected" ]]; then
  echo "exports: $exports (expected: $expected)"; failed=1
fi

undefined=$(nm -D --undefined-only "$module" | awk '{print $2}')
for host_function in XPLMFindDataRef XPLMRegisterFlightLoopCallback XPLMCreateWindow XPCreateWidget glBegin; do
  grep -qx "$host_function" <<<"$undefined" || { echo "$host_function is not left undefined"; failed=1; }
done

while read -r library; do
  case "$library" in
    libc.so.*|libm.so.*|ld-linux-x86-64.so.*) ;;
    libasan.so.*|libubsan.so.*|libstdc++.so.*|libgcc_s.so.*) [[ $allow_sanitizers == 1 ]] || { echo "needs $library"; failed=1; } ;;
    *) echo "needs $library"; failed=1 ;;
  esac
done < <(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

exit $failed
