#!/usr/bin/env bash
# A long run of one fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer:
#   bash scripts/fuzz_long.sh TARGET SECONDS      (e.g. ntx_fuzz 3600; "all" runs each in turn)
# The run ends after SECONDS or after 10 million executions, whichever comes first
# (DOK_FUZZ_RUNS sets another count).
# Builds the fuzz targets when needed (build-fuzz, clang), starts from the seeds in
# tests/fuzz_corpus/TARGET and the corpus earlier runs left in build-fuzz/fuzz-corpus/TARGET,
# and ends with one line: executions, coverage (libFuzzer's cov: edges and ft: features) and
# what it found. A crash input lands in build-fuzz/fuzz-artifacts/TARGET/; the exit code is 1
# then. The log of the run is build-fuzz/fuzz-long-TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET|all SECONDS" >&2
  exit 2
fi
target=$1 seconds=$2

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOK_FUZZ=ON -DDOK_BENCH=OFF "${launcher[@]}" >/dev/null

if [ "$target" = all ]; then
  status=0
  for seeds in tests/fuzz_corpus/*_fuzz; do
    bash "$0" "$(basename "$seeds")" "$seconds" || status=1
  done
  exit "$status"
fi

[ -d "tests/fuzz_corpus/$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
cmake --build build-fuzz --target "$target" >/dev/null
binary=$(find build-fuzz -name "$target" -type f -perm -u+x | head -n 1)
corpus=build-fuzz/fuzz-corpus/$target
artifacts=build-fuzz/fuzz-artifacts/$target/
log=build-fuzz/fuzz-long-$target.log
mkdir -p "$corpus" "$artifacts"

set +e
start=$SECONDS
"$binary" -max_total_time="$seconds" -runs="${DOK_FUZZ_RUNS:-10000000}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$artifacts" "$corpus" "tests/fuzz_corpus/$target" >"$log" 2>&1
rc=$?
elapsed=$((SECONDS - start))
set -e

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
last=$(grep -E "^#[0-9]+" "$log" | tail -n 1 || true)
cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$last")
found=$(grep -E "^SUMMARY|ERROR: libFuzzer" "$log" | head -n 1 || true)
echo "$target: ${elapsed}s, executions ${execs:-?}, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}," \
  "${found:-no crash} (log $log)"
[ "$rc" -eq 0 ]
