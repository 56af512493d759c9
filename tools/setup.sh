#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: tools/setup.sh BUILD_DIR [cmake configure arguments...] [-- cmake build arguments...]
# With -DSKYWEAVE_WINDOWS=OFF among the configure arguments, MinGW-w64, Wine and the source
# packages of the Windows build are left out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift
configure=()
while (($#)) && [[ "$1" != "--" ]]; do configure+=("$1"); shift; done
(($#)) && shift
windows=1
for argument in "${configure[@]}"; do
  [[ "$argument" == -DSKYWEAVE_WINDOWS=OFF ]] && windows=0
done

# prometheus-cpp serves the relay's metrics.
packages=(build-essential cmake ninja-build pkg-config clang clang-format
          libpcre2-dev libssl-dev libc-ares-dev libgl-dev libcairo2-dev fonts-dejavu-core
          libasio-dev libcli11-dev libnats-dev nats-server prometheus-cpp-dev
          libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
if ((windows)); then
  # dpkg-dev, zip and unzip make and inspect the packages, which hold the Windows module.
  packages+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev zip unzip)
fi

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

# The Windows module builds PCRE2 from Debian's source package: the machine's own package sources,
# entered once more for source packages when none are.
if ((windows)) && ! apt-cache showsrc pcre2 2>/dev/null | grep -q '^Package: pcre2'; then
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
  source_lists=/etc/apt/sources.list.d/skyweave-deb-src
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [[ -f "$list" && "$list" != "$source_lists.list" ]]; then
      sed -n 's/^deb[[:space:]]/deb-src /p' "$list"
    fi
  done | $sudo tee "$source_lists.list" >/dev/null
  for sources in /etc/apt/sources.list.d/*.sources; do
    if [[ -f "$sources" && "$sources" != "$source_lists.sources" ]]; then
      sed 's/^Types:.*/Types: deb-src/' "$sources"; echo
    fi
  done | $sudo tee "$source_lists.sources" >/dev/null
  $sudo apt-get update -qq
fi

cmake -S "$root" -B "$build" -G Ninja "${configure[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "$@"
