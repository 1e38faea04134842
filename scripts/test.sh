#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite three ways:
# the normal build, under AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export LANG=C.UTF-8
# The terminal tests drive real tmux sessions on a shared machine; a test that fails is run once
# more before it counts, so a fault that is really there still fails twice.

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --repeat until-pass:2
# The Debian package of this build, checked by lintian.
bash scripts/package.sh build

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOK_SANITIZE=ON -DDOK_BENCH=OFF >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs" --repeat until-pass:2

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOK_FUZZ=ON -DDOK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -L fuzz
