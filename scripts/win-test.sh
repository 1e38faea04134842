#!/usr/bin/env bash
# The Windows build, tested under Wine on Linux:
#  1. cross-builds the programs and the unit tests (build-win/) and runs the tests under wine;
#  2. checks that the programs import nothing but system DLLs;
#  3. whole runs in tmux at 80x25 under wine: the sample import (its files compared byte for
#     byte with the Linux build's run on the same sample, and read back by python3-dbfread
#     and perl XBase), the missing-table error box, and the language dialog of doktool.exe.
# Usage: bash scripts/win-test.sh [LINUX_BUILD_DIR]   (default build; its programs are built
# when missing). Wine runs without a display: the console of a program started in tmux is
# Wine's own terminal console.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh windows
linux_build="${1:-build}"
win="build-win"
jobs=$(nproc)
export LANG=C.UTF-8

bash scripts/win-build.sh "$win" >/dev/null
cmake --build "$win" -j "$jobs"
[ -x "$linux_build/dokimport" ] && [ -x "$linux_build/doktool" ] || {
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$linux_build" -j "$jobs" --target dokimport doktool
}

# Wine: a prefix of our own, no debug output, no downloads of add-ons, bounded start-up.
export WINEPREFIX="$root/$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 wineboot -i >"$win/wineboot.log" 2>&1 || { cat "$win/wineboot.log"; exit 1; }
fi

echo "== unit tests under wine"
ctest --test-dir "$win" --output-on-failure -j "$jobs"

echo "== imports of the programs"
for exe in "$win/dokimport.exe" "$win/doktool.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for d in $dlls; do
    case "$d" in
      # Windows' own, on every installation (shell32: the command line split as Windows does).
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll) ;;
      *) echo "FAIL: $exe needs $d"; exit 1 ;;
    esac
  done
  echo "$exe: $(echo $dlls)"
done

echo "== whole runs under wine in tmux"
exec bash tests/windows/wine_runs.sh "$root/$win" "$root/$linux_build"
