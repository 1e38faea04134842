#!/usr/bin/env bash
# Builds the Debian package from a configured build directory (default: build) and runs lintian
# on it; lintian's errors fail the step, its warnings are printed.
# Usage: bash scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bash scripts/deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target dokimport doktool dok_docs >/dev/null
rm -f "$build"/dokimport_*.deb
(cd "$build" && fakeroot cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/dokimport_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Section Depends
lintian --fail-on error "$deb"
echo "lintian: no errors"
