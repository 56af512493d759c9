#!/usr/bin/env bash
# Checks the built module as a pilot would install it: it exports the five entry points and
# nothing else, leaves every host function for the simulator to resolve, needs no library but
# the C library's own, libGL and libgcc_s, and no symbol version newer than the simulator's own
# libraries need (GLIBC_2.17), so that it loads on every Linux that runs the simulator. A
# sanitizer build may also need the sanitizer and C++ runtimes, whose versions are its own.
# Usage: check_module.sh MODULE [sanitizer-build]
set -euo pipefail
module=$1
sanitizer_build=${2:-0}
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
    libc.so.6|libm.so.6|ld-linux-x86-64.so.2|libGL.so.1|libgcc_s.so.1) ;;
    libasan.so.*|libubsan.so.*|libstdc++.so.*) [[ $sanitizer_build == 1 ]] || { echo "needs $library"; failed=1; } ;;
    *) echo "needs $library"; failed=1 ;;
  esac
done < <(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

# Whether version $1 is newer than version $2.
newer() { [[ "$1" != "$2" && "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" == "$1" ]]; }

if [[ $sanitizer_build != 1 ]]; then
  # objdump -T: "... (VERSION) symbol" for every dynamic symbol bound to a version. The module
  # calls the C library, so a listing in which no such line parses was misread, not clean.
  versioned=$(objdump -T "$module" | sed -n 's/.*(\([A-Za-z_][A-Za-z0-9_.]*\)) *\([^ ]*\)$/\1 \2/p')
  if [[ -z "$versioned" ]]; then
    echo "no versioned symbol found in objdump -T's listing"; failed=1
  fi
  while read -r version symbol; do
    [[ -n "$version" ]] || continue
    case "$version" in
      GLIBC_PRIVATE) echo "$symbol needs GLIBC_PRIVATE"; failed=1 ;;
      GLIBC_*) if newer "${version#GLIBC_}" 2.17; then echo "$symbol needs $version"; failed=1; fi ;;
      GCC_*) if newer "${version#GCC_}" 4.8.0; then echo "$symbol needs $version"; failed=1; fi ;;
      *) echo "$symbol needs $version"; failed=1 ;;
    esac
  done <<<"$versioned"
fi

exit $failed
