#!/usr/bin/env bash
# Cross-builds dokimport.exe and doktool.exe for 64-bit Windows with Debian's mingw-w64
# toolchain, statically linked: the two files run on a plain Windows installation without any
# DLL beside them. Also packs the release zip, BUILD_DIR/dokimport-VERSION-win64.zip (VERSION
# the project's, from CMake): one folder of that name holding the two programs, README.txt for
# Windows users (packaging/windows/), COPYRIGHT.txt and CHANGELOG.txt, all texts with CR LF.
# Usage: bash scripts/win-build.sh [BUILD_DIR]   (default: build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh windows
build="${1:-build-win}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  --toolchain cmake/mingw-w64-x86_64.cmake "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target dokimport doktool

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="dokimport-$version-win64"
stage="$build/zip"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/$name"
cp "$build/dokimport.exe" "$build/doktool.exe" packaging/windows/README.txt "$stage/$name/"
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf packaging/copyright "$stage/$name/COPYRIGHT.txt"
crlf CHANGELOG "$stage/$name/CHANGELOG.txt"
# The same sources give the same zip: every entry bears the time of the last commit.
stamp=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CHANGELOG)
find "$stage" -exec touch -d "@$stamp" {} +
(cd "$stage" && TZ=UTC zip -q -X -r "../$name.zip" "$name")
echo "built: $build/dokimport.exe $build/doktool.exe $build/$name.zip"
