#!/usr/bin/env bash
# Checks a Windows module as a pilot would install it, from its PE export and import tables: it
# exports the five entry points and nothing else, and imports only from the simulator's two
# libraries, OpenGL and DLLs that every Windows has (kernel32, Winsock, CNG, the registry and
# security functions of advapi32, the IP helper that tells c-ares the name servers, and the C
# runtime), never a MinGW runtime DLL that a pilot's machine lacks.
# Usage: check_windows_module.sh OBJDUMP MODULE
set -euo pipefail
objdump=$1
module=$2
failed=0
tables=$("$objdump" -p "$module")

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
          awk '/^[[:space:]]+\[/ {print $NF}' | sort | tr '\n' ' ')
expected="XPluginDisable XPluginEnable XPluginReceiveMessage XPluginStart XPluginStop "
if [[ "$exports" != "$expected" ]]; then
  echo "exports: $exports (expected: $expected)"; failed=1
fi

# The module calls the simulator through XPLM_64.dll: a listing without that import was misread.
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$tables")
if ! grep -qix 'xplm_64.dll' <<<"$imports"; then
  echo "no import from XPLM_64.dll among: $(tr '\n' ' ' <<<"$imports")"; failed=1
fi

while read -r library; do
  [[ -n "$library" ]] || continue
  case "${library,,}" in
    xplm_64.dll|xpwidgets_64.dll|opengl32.dll) ;;
    kernel32.dll|ws2_32.dll|bcrypt.dll|advapi32.dll|iphlpapi.dll) ;;
    msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*.dll) ;;
    *) echo "imports from $library"; failed=1 ;;
  esac
done <<<"$imports"

exit $failed
