#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quiet and quick when all are there.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      libncurses-dev tmux python3 python3-dbfread libdbd-xbase-perl locales
      groff-base man-db dpkg-dev fakeroot file lintian)
# `deps.sh windows`: also the Windows cross build, Wine and the release zip (scripts/win-build.sh,
# win-test.sh).
if [ "${1:-}" = windows ]; then
  pkgs+=(g++-mingw-w64-x86-64-posix googletest wine wine64 zip unzip)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
