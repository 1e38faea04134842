#!/usr/bin/env bash
# Cross-builds dokimport.exe and doktool.exe for 64-bit Windows with Debian's mingw-w64
# toolchain, statically linked: the two files run on a plain Windows installation without any
# DLL beside them. Usage: bash scripts/win-build.sh [BUILD_DIR]   (default: build-win)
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
echo "built: $build/dokimport.exe $build/doktool.exe"
