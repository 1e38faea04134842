#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample directory when there is none yet, and starts
# dokimport there. Usage: bash scripts/run.sh [DIR]   (DIR defaults to ./sample)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
dir="${1:-sample}"
if [ ! -e "$dir/dok.dbf" ]; then
  "$root/build/doktool" sample "$dir"
  echo "made a sample directory: $dir"
fi
cd "$dir"
exec "$root/build/dokimport"
