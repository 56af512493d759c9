#!/usr/bin/env bash
# Makes the packages from this build twice, in two folders: the pilot's archive holds exactly its
# four files, its checksums verify, and both runs give the same bytes.
# Usage: pilot_archive_test.sh CPACK_CONFIG SCRATCH [cpack arguments...]
set -euo pipefail
config=$1 scratch=$2
shift 2
rm -rf "$scratch"
fail() { echo "FAIL: $*"; exit 1; }
for run in first second; do
  cpack --config "$config" -B "$scratch/$run" "$@" >"$scratch.$run.log" 2>&1 \
    || { cat "$scratch.$run.log"; fail "cpack"; }
done
archives=("$scratch"/first/Skyweave-*.zip)
[[ ${#archives[@]} -eq 1 && -f ${archives[0]} ]] || fail "no single archive: ${archives[*]}"
archive=${archives[0]}
cmp "$archive" "$scratch/second/$(basename "$archive")" || fail "two runs differ"

entries=$(unzip -Z1 "$archive")
[[ "$entries" == $'Skyweave/README.txt\nSkyweave/SHA256SUMS\nSkyweave/lin_x64/Skyweave.xpl\nSkyweave/win_x64/Skyweave.xpl' ]] \
  || fail "entries:"$'\n'"$entries"
mkdir "$scratch/unpacked"
unzip -q "$archive" -d "$scratch/unpacked"
(cd "$scratch/unpacked/Skyweave" && sha256sum --strict -c SHA256SUMS) || fail "checksums"
[[ $(wc -l <"$scratch/unpacked/Skyweave/SHA256SUMS") -eq 2 ]] || fail "SHA256SUMS lines"
grep -q '^Crewed flight' "$scratch/unpacked/Skyweave/README.txt" || fail "guide"
echo "pilot archive: $(basename "$archive") checked"
