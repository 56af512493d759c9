#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: tools/setup.sh BUILD_DIR [cmake configure arguments...] [-- cmake build arguments...]
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config clang
          libpcre2-dev libssl-dev libc-ares-dev libgl-dev libcairo2-dev fonts-dejavu-core
          libasio-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift
configure=()
while (($#)) && [[ "$1" != "--" ]]; do configure+=("$1"); shift; done
(($#)) && shift
cmake -S "$root" -B "$build" -G Ninja "${configure[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "$@"
