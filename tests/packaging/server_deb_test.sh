#!/usr/bin/env bash
# Makes the operator's .deb from this build into SCRATCH, checks its control data and files, and
# extracts it into SCRATCH/root for the test that starts the relay from it.
# Usage: server_deb_test.sh CPACK_CONFIG SCRATCH
set -euo pipefail
config=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$config" -B "$scratch/packages" -D CPACK_SKYWEAVE_SERVER_ONLY=ON >"$scratch/cpack.log" \
  || { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/packages/skyweave-server_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
fail() { echo "FAIL: $*"; exit 1; }

info=$(dpkg-deb --info "$deb")
grep -q '^ Package: skyweave-server$' <<<"$info" || fail "package name: $info"
grep -q '^ Architecture: amd64$' <<<"$info" || fail "architecture"
# Every dependency is one of Debian's packages: the C and C++ runtimes, NATS, prometheus-cpp, passwd.
depends=$(dpkg-deb --field "$deb" Depends)
for package in passwd libc6 libstdc++6 libnats libprometheus-cpp-pull; do
  grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
for script in postinst prerm postrm conffiles; do
  grep -q " $script " <<<"$info" || fail "no $script"
done
[[ $(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles) == \
   $'/etc/skyweave/server.env\n/etc/skyweave/accounts.example' ]] || fail "conffiles"

files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(sort <<'LIST'
./etc/skyweave/accounts.example
./etc/skyweave/server.env
./lib/systemd/system/skyweave-server.service
./lib/systemd/system/skyweave-server@.service
./usr/bin/skyweave-server
./usr/share/man/man1/skyweave-server.1.gz
LIST
)
[[ "$files" == "$expected" ]] || fail "contents:"$'\n'"$files"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
grep -q '^ExecStart=/usr/bin/skyweave-server ' "$root/lib/systemd/system/skyweave-server.service" \
  || fail "unit does not start /usr/bin/skyweave-server"
grep -q '^User=skyweave$' "$root/lib/systemd/system/skyweave-server@.service" || fail "unit user"
grep -q '^SKYWEAVE_OPTIONS=""$' "$root/etc/skyweave/server.env" || fail "env file"
zcat "$root/usr/share/man/man1/skyweave-server.1.gz" | grep -q '^\.SH OPTIONS' || fail "man page"
"$root/usr/bin/skyweave-server" --version | grep -q '^skyweave-server ' || fail "--version"
echo "server .deb: $(basename "$deb") checked"
