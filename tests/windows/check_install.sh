#!/usr/bin/env bash
# Installs the build into a fresh folder and checks that the package lays out the Linux and the
# Windows module side by side, as a pilot copies it into the simulator's Resources/plugins/.
# Usage: check_install.sh BUILD_FOLDER LINUX_MODULE WINDOWS_MODULE
set -euo pipefail
build=$1
linux_module=$2
windows_module=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
for pair in "lin_x64:$linux_module" "win_x64:$windows_module"; do
  installed="$prefix/Skyweave/${pair%%:*}/Skyweave.xpl"
  cmp -s "$installed" "${pair#*:}" || { echo "$installed is not ${pair#*:}"; failed=1; }
done
extra=$(find "$prefix/Skyweave" -mindepth 1 -not -path "*/lin_x64" -not -path "*/win_x64" \
        -not -name Skyweave.xpl)
[[ -z "$extra" ]] || { echo "more in the package: $extra"; failed=1; }
exit $failed
