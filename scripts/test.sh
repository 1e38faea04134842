#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite three ways:
# the normal build, under AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export LANG=C.UTF-8
reruns=()

# run_suite BUILD_DIR: every test once. Only the terminal tests (label "terminal": real tmux
# sessions, at the mercy of a loaded machine) may run a second time after a failure; each such
# rerun is named here and again at the end, so a test that needed one is looked into.
run_suite() {
  local dir=$1 failed=0 name
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE terminal || failed=1
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L terminal; then
    while IFS=: read -r _ name; do
      echo "RERUN $dir: $name failed its first run (output above); running it once more"
      reruns+=("$dir: $name")
    done <"$dir/Testing/Temporary/LastTestsFailed.log"
    ctest --test-dir "$dir" --output-on-failure --rerun-failed || failed=1
  fi
  return "$failed"
}
status=0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
run_suite build || status=1
# The Debian package of this build, checked by lintian.
bash scripts/package.sh build || status=1

cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOK_SANITIZE=ON -DDOK_BENCH=OFF >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-san || status=1

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOK_FUZZ=ON -DDOK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -L fuzz || status=1

# The Windows build (mingw-w64): its unit tests and whole runs under Wine, files compared with
# this Linux build's.
bash scripts/win-test.sh build || status=1

for r in "${reruns[@]}"; do echo "RERUN needed: $r"; done
exit "$status"
