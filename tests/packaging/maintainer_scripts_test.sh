#!/usr/bin/env bash
# The .deb's maintainer scripts run apart from dpkg and from the machine's users: getent, useradd
# and systemctl are stand-ins on PATH that record how they were called.
# Usage: maintainer_scripts_test.sh DEBIAN_FOLDER SCRATCH
set -euo pipefail
scripts=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin"
calls="$scratch/calls"
for tool in getent useradd systemctl; do
  cat >"$scratch/bin/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >>"$calls"
[ "$tool" != getent ] || [ -n "\${USER_EXISTS:-}" ]
STUB
  chmod +x "$scratch/bin/$tool"
done
fail() { echo "FAIL: $*"; cat "$calls" 2>/dev/null; exit 1; }
run() { rm -f "$calls"; env PATH="$scratch/bin:$PATH" "$@"; }

for script in postinst prerm postrm; do
  sh -n "$scripts/$script" || fail "$script does not parse"
  [[ -x "$scripts/$script" ]] || fail "$script is not executable"
done

# A first install makes the system user, with no home and no login.
run sh "$scripts/postinst" configure || fail "postinst configure"
grep -q '^getent passwd skyweave$' "$calls" || fail "postinst did not look the user up"
grep -q '^useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin .* skyweave$' "$calls" \
  || fail "postinst did not make the system user"

# An upgrade, with the user there, leaves it alone.
USER_EXISTS=1 run sh "$scripts/postinst" configure 2 || fail "postinst on upgrade"
! grep -q '^useradd' "$calls" || fail "postinst made the user again"

# Other steps than configure touch no user.
run sh "$scripts/postinst" abort-upgrade || fail "postinst abort-upgrade"
[[ ! -e "$calls" ]] || fail "postinst abort-upgrade did something"

# Removal and purge succeed, and never remove the user.
for step in remove upgrade; do run sh "$scripts/prerm" "$step" || fail "prerm $step"; done
for step in remove purge; do run sh "$scripts/postrm" "$step" || fail "postrm $step"; done
! grep -q 'userdel' "$calls" 2>/dev/null || fail "a script removed the user"
echo "maintainer scripts checked"
