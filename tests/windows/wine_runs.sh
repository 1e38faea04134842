#!/usr/bin/env bash
# Whole runs of the Windows programs under Wine, in tmux at 80x25, beside the Linux build:
#  - the sample import: the files it writes are byte for byte those of the Linux build's run on
#    the same sample and are read back by python3-dbfread and perl XBase; while it waits at its
#    end prompt, another process is refused the DOK table (the system's share modes);
#  - the progress line of doktool.exe reindex and check on the console;
#  - the release zip: its files, CR LF in its texts, and the sample import run by its programs
#    in a folder of doktool.exe sample, as above;
#  - a second import in the same folder refused with nothing changed, one after a killed run
#    let in, and an interrupt at the file list ending the run at once;
#  - a file named by its full path (as a drop on the program passes it), started in another
#    folder with the program beside the tables: a preview changes nothing, the import then
#    writes the sample import's files;
#  - the missing-table error box and the report of Quit on standard error;
#  - the language dialog of doktool.exe writing language.ini.
# Usage: wine_runs.sh WIN_BUILD_DIR LINUX_BUILD_DIR   (absolute; WINEPREFIX set by the caller,
# as scripts/win-test.sh does). Each wait polls the screen with a time limit; nothing sleeps
# for a fixed time.
set -euo pipefail
win=$1
lin=$2
here=$(cd "$(dirname "$0")" && pwd)
oracle="$here/../oracle"
whole="$here/../whole_run"
work=$(mktemp -d "${TMPDIR:-/tmp}/dokwine.XXXXXX")
sock="dokwine-$$"
T() { tmux -L "$sock" "$@"; }
cleanup() {
  T kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# start NAME DIR COMMAND...: COMMAND in DIR in a new 80x25 session; its exit code goes to
# $work/NAME.exit and its standard error to $work/NAME.err. The pane stays for inspection.
start() {
  local name=$1 dir=$2
  shift 2
  T new-session -d -x 80 -y 25 -s "$name" -c "$dir" \
    "$(printf '%q ' "$@") 2>$work/$name.err; echo \$? >$work/$name.exit; exec sleep 3600"
}
screen() { T capture-pane -p -t "$1"; }
keys() {
  local name=$1
  shift
  T send-keys -t "$name" "$@"
}
# wait_for NAME TEXT [SECONDS [-e]]: until TEXT is on the screen (with -e: in the screen with
# its colours as escape sequences). Keys go to a program only once its screen shows it is
# waiting for them: Wine's terminal console takes the terminal's input over when it starts.
wait_for() {
  local name=$1 text=$2 limit=${3:-60} i
  for ((i = 0; i < limit * 10; i++)); do
    T capture-pane -p ${4:-} -t "$name" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  echo "FAIL: $name: no '$text' on the screen after ${limit}s:"
  screen "$name"
  return 1
}
# exit_code NAME: waits for the end of the session's program and prints its exit code.
exit_code() {
  local i
  for ((i = 0; i < 600; i++)); do
    if [ -s "$work/$1.exit" ]; then
      cat "$work/$1.exit"
      return 0
    fi
    sleep 0.1
  done
  echo "FAIL: $1: the program did not end:" >&2
  screen "$1" >&2
  echo timeout
}
row() { screen "$1" | sed -n "$(($2 + 1))p"; }
# program_pid NAME: the process id of the program the session's shell started (under Wine, the
# Windows program itself).
program_pid() { ps -o pid= --ppid "$(T display -p -t "$1" '#{pane_pid}')" | head -1; }

# --- the sample import, Windows and Linux ----------------------------------------------------
wdir="$work/win-sample"
ldir="$work/linux-sample"
wine "$win/doktool.exe" sample "$wdir" >/dev/null
"$lin/doktool" sample "$ldir" >/dev/null
for f in dok.dbf dok.dbt sonderdok.txt; do
  cmp -s "$wdir/$f" "$ldir/$f" || fail "doktool sample: $f differs between the builds"
done

start wimport "$wdir" wine "$win/dokimport.exe"
start limport "$ldir" "$lin/dokimport"
for s in wimport limport; do
  wait_for $s sonderdok.txt
  keys $s s Enter
  wait_for $s "End ==> any key"
  screen $s | grep -qF ".. create DOK.ntx" || fail "$s: no '.. create DOK.ntx'"
done
# The run holds dok.dbf exclusively until it ends: another program is refused it by Windows.
(cd "$wdir" && ! wine "$win/doktool.exe" dump dok.dbf </dev/null >/dev/null 2>"$work/held.err") ||
  fail "doktool.exe dump read dok.dbf while dokimport.exe held it"
grep -qF "(DOS Error 32)" "$work/held.err" || fail "held dok.dbf: $(cat "$work/held.err")"
for s in wimport limport; do
  keys $s x
  [ "$(exit_code $s)" = 0 ] || fail "$s: exit code $(cat "$work/$s.exit" 2>/dev/null)"
done
for f in dok.dbf dok.dbt dok.ntx vestrin.log tempdok.dbf; do
  if cmp -s "$wdir/$f" "$ldir/$f"; then
    echo "sample import: $f identical ($(stat -c %s "$wdir/$f") bytes)"
  else
    fail "sample import: $f differs between the Windows and the Linux build"
  fi
done
# Independent readers see the Windows build's table as the Linux build's.
/usr/bin/python3 "$whole/read_dok.py" "$wdir/dok.dbf" >"$work/w.dbfread"
/usr/bin/python3 "$whole/read_dok.py" "$ldir/dok.dbf" >"$work/l.dbfread"
perl "$oracle/xbase_read.pl" "$wdir/dok.dbf" >"$work/w.xbase"
perl "$oracle/xbase_read.pl" "$ldir/dok.dbf" >"$work/l.xbase"
[ "$(wc -l <"$work/w.dbfread")" -gt 37 ] || fail "dbfread: the new DOKs are missing"
cmp -s "$work/w.dbfread" "$work/l.dbfread" || fail "dbfread reads the two builds' tables apart"
cmp -s "$work/w.xbase" "$work/l.xbase" || fail "perl XBase reads the two builds' tables apart"
grep -q "Sonder-DOK" "$work/w.dbfread" || fail "dbfread: no memo of a new special DOK"

# --- doktool.exe reindex and check: their progress line on the console -----------------------
# Shown from the first record on (DOKIMPORT_PROGRESS_DELAY_MS=0, as the sample is done in far
# less than the half second), then erased: what the console wrote is read from the pane's
# output, which tmux passes on from the moment the command is let go with Enter.
for cmd in "reindex:Building index dok.ntx  " "check:Checking dok.ntx  "; do
  word=${cmd%%:*}
  line=${cmd#*:}
  T new-session -d -x 80 -y 25 -s "w$word" -c "$wdir" \
    "read _; DOKIMPORT_PROGRESS_DELAY_MS=0 $(printf '%q ' wine "$win/doktool.exe" "$word" dok); echo \$? >$work/w$word.exit; exec sleep 3600"
  T pipe-pane -o -t "w$word" "cat >$work/w$word.out"
  keys "w$word" Enter
  [ "$(exit_code "w$word")" = 0 ] || fail "doktool.exe $word: exit code $(cat "$work/w$word.exit" 2>/dev/null)"
  T pipe-pane -t "w$word"
  grep -qF -- "$line" "$work/w$word.out" || fail "doktool.exe $word: no progress line: $(cat -v "$work/w$word.out")"
  ! screen "w$word" | grep -qF -- "$line" || fail "doktool.exe $word: the progress line stayed: $(screen "w$word")"
done
screen wreindex | grep -qE "^dok.ntx: [0-9]+ records indexed" || fail "doktool.exe reindex: $(screen wreindex)"
screen wcheck | grep -qF "ok: " || fail "doktool.exe check: $(screen wcheck)"
cp -r "$ldir" "$work/linux-reindex"
(cd "$work/linux-reindex" && "$lin/doktool" reindex dok >/dev/null)
cmp -s "$wdir/dok.ntx" "$work/linux-reindex/dok.ntx" || fail "doktool.exe reindex: dok.ntx differs from the Linux build's"

# --- the release zip: unpacked into a fresh folder, its programs make and import the sample ---
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
package="dokimport-$version-win64"
zdir="$work/win-zip"
mkdir "$zdir"
unzip -q "$win/$package.zip" -d "$zdir"
listing=$(cd "$zdir" && find . -mindepth 1 | sort | tr '\n' ' ')
want="./$package ./$package/CHANGELOG.txt ./$package/COPYRIGHT.txt ./$package/README.txt ./$package/dokimport.exe ./$package/doktool.exe "
[ "$listing" = "$want" ] || fail "zip: holds $listing"
for f in README.txt COPYRIGHT.txt CHANGELOG.txt; do
  t="$zdir/$package/$f"
  # Every line ends in CR LF: no line without its CR, no CR inside a line, LF last.
  if [ ! -s "$t" ] || LC_ALL=C grep -q $'[^\r]$\|^$\|\r.' "$t" || [ "$(tail -c 2 "$t" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "zip: $f does not end every line with CR LF"
  fi
done
grep -qF "doktool reindex dok" "$zdir/$package/README.txt" || fail "zip: README.txt names no doktool command"
grep -qF "Rueckgabewerte" "$zdir/$package/README.txt" || fail "zip: README.txt has no German part"
zsuite="$zdir/suite"
(cd "$zdir/$package" && wine ./doktool.exe sample "$zsuite" >/dev/null)
start wzip "$zsuite" wine "$zdir/$package/dokimport.exe"
wait_for wzip sonderdok.txt
keys wzip s Enter
wait_for wzip "End ==> any key"
screen wzip | grep -qF ".. create DOK.ntx" || fail "zip: no '.. create DOK.ntx'"
keys wzip x
[ "$(exit_code wzip)" = 0 ] || fail "zip: exit code $(cat "$work/wzip.exit" 2>/dev/null)"
for f in dok.dbf dok.dbt dok.ntx vestrin.log tempdok.dbf; do
  cmp -s "$zsuite/$f" "$ldir/$f" || fail "zip: the sample import's $f differs from the Linux build's"
done

# --- a file by its full path, as Explorer passes a dropped one: the program's folder's tables --
# dokimport.exe kept beside the tables, started in a folder without any (Windows chooses one for
# a drop): a preview changes nothing, the import then gives the sample import's files.
tables() { (cd "$1" && sha256sum dok.dbf dok.dbt dok.ntx 2>/dev/null || true); }
sdir="$work/win-suite"
ddir="$work/drop here"
wine "$win/doktool.exe" sample "$sdir" >/dev/null
cp "$win/dokimport.exe" "$sdir/"
mkdir "$ddir"
mv "$sdir/sonderdok.txt" "$ddir/"
full=$(winepath -w "$ddir/sonderdok.txt" 2>/dev/null)
suite_before=$(tables "$sdir")
start wpreview "$ddir" wine "$sdir/dokimport.exe" --preview "$full"
wait_for wpreview "End ==> any key"
screen wpreview | grep -qF "Preview: nothing was changed" || fail "preview: $(screen wpreview)"
screen wpreview | grep -qF "Tables of the program's folder:" || fail "preview: no tables' folder: $(screen wpreview)"
keys wpreview x
[ "$(exit_code wpreview)" = 0 ] || fail "preview: exit code $(cat "$work/wpreview.exit" 2>/dev/null)"
[ "$(tables "$sdir")" = "$suite_before" ] || fail "preview: the tables changed"
for f in dok.preview.dbf dok.preview.dbt dok.preview.ntx dok.jnl; do
  [ ! -e "$sdir/$f" ] || fail "preview: $f left"
done
grep -qF "Preview: dok.dbf, dok.dbt and dok.ntx are not changed" "$sdir/vestrin.log" ||
  fail "preview: the log does not say so"
start wnamed "$ddir" wine "$sdir/dokimport.exe" "$full"
wait_for wnamed "End ==> any key"
keys wnamed x
[ "$(exit_code wnamed)" = 0 ] || fail "full path: exit code $(cat "$work/wnamed.exit" 2>/dev/null)"
for f in dok.dbf dok.dbt dok.ntx tempdok.dbf; do
  cmp -s "$sdir/$f" "$ldir/$f" || fail "full path: $f differs from the Linux build's sample import"
done
grep -qF "Tables of the program's folder: " "$sdir/vestrin.log" || fail "full path: the log names no folder"
[ ! -e "$ddir/dok.dbf" ] && [ ! -e "$ddir/vestrin.log" ] || fail "full path: tables made in the current folder"

# --- one import per folder: a second one is refused before it changes anything ---------------
# snapshot DIR: every entry with its size and time, and every file's bytes as a checksum.
snapshot() { (cd "$1" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort -k2); }
odir="$work/win-one"
wine "$win/doktool.exe" sample "$odir" >/dev/null
printf 'Debug: >the last run<\r\n' >"$odir/vestrin.log"  # a log the second run must not erase
start wfirst "$odir" wine "$win/dokimport.exe"
wait_for wfirst sonderdok.txt
before=$(snapshot "$odir")
start wsecond "$odir" wine "$win/dokimport.exe"
wait_for wsecond "Another import is running in this directory."
screen wsecond | grep -qF "Nothing was changed." || fail "second import: $(screen wsecond)"
keys wsecond Enter
[ "$(exit_code wsecond)" = 1 ] || fail "second import: exit code $(cat "$work/wsecond.exit" 2>/dev/null)"
grep -qF "dokimport: Another import is running in this directory. Nothing was changed." \
  "$work/wsecond.err" || fail "second import: report: $(cat "$work/wsecond.err")"
[ "$(snapshot "$odir")" = "$before" ] || fail "second import: the folder changed: $(diff <(echo "$before") <(snapshot "$odir"))"
# A killed run holds nothing: the next import after it gets to its file list.
kill -KILL $(program_pid wfirst)
exit_code wfirst >/dev/null
start wthird "$odir" wine "$win/dokimport.exe"
wait_for wthird sonderdok.txt
keys wthird Escape
[ "$(exit_code wthird)" = 0 ] || fail "import after a killed one: exit code $(cat "$work/wthird.exit" 2>/dev/null)"
[ "$(snapshot "$odir")" = "$before" ] || fail "import after a killed one: the folder changed"
# An interrupt ends a run that waits for a key, there and then (Wine turns SIGINT into the
# console's Ctrl+C event, which a console in raw mode would otherwise give as a key).
start wint "$odir" wine "$win/dokimport.exe"
wait_for wint sonderdok.txt
kill -INT $(program_pid wint)
[ "$(exit_code wint)" = 130 ] || fail "interrupt at the file list: exit code $(cat "$work/wint.exit" 2>/dev/null)"
grep -qF "dokimport: interrupted by interrupt signal" "$work/wint.err" ||
  fail "interrupt at the file list: report: $(cat "$work/wint.err")"
[ "$(snapshot "$odir")" = "$before" ] || fail "interrupt at the file list: the folder changed"

# --- no DOK table: the error box, Quit, the report -------------------------------------------
mdir="$work/win-missing"
mkdir "$mdir"
printf 'A01;x;DL1AAA;;;A01\r\n' >"$mdir/0in.txt"
start wmissing "$mdir" wine "$win/dokimport.exe"
wait_for wmissing 0in.txt
keys wmissing Enter
wait_for wmissing "Error DBFNTX/1001"
pad=$(printf '%19s' '')
[ "$(row wmissing 10)" = "$pad│ Error DBFNTX/1001  Open error: dok.dbf │" ] || fail "box row 10: $(row wmissing 10)"
[ "$(row wmissing 11)" = "$pad│              (DOS Error 2)             │" ] || fail "box row 11: $(row wmissing 11)"
[ "$(row wmissing 13)" = "$pad│        Quit    Retry    Default        │" ] || fail "box row 13: $(row wmissing 13)"
keys wmissing Enter
[ "$(exit_code wmissing)" = 1 ] || fail "missing table: exit code $(cat "$work/wmissing.exit" 2>/dev/null)"
grep -qF "Error DBFNTX/1001  Open error: dok.dbf (DOS Error 2)" "$work/wmissing.err" ||
  fail "missing table: report: $(cat "$work/wmissing.err")"
grep -qF "Called from MAIN(" "$work/wmissing.err" || fail "missing table: no call trace"
[ ! -e "$mdir/dok.dbf" ] || fail "missing table: dok.dbf was made"

# --- doktool.exe language ----------------------------------------------------------------------
gdir="$work/win-language"
mkdir "$gdir"
start wlang "$gdir" wine "$win/doktool.exe" language
wait_for wlang "Language Select / Sprachauswahl"
screen wlang | grep -qF "====> English <=====" || fail "language: English isn't offered first"
# Tab is a key handler that queues a cursor key and drops what was typed after it: Enter waits
# until Deutsch is highlighted (white on green).
keys wlang Tab
wait_for wlang $'\e[42mDeutsch' 60 -e
keys wlang Enter
wait_for wlang "Sprache wurde auf Deutsch gesetzt."
keys wlang x
[ "$(exit_code wlang)" = 0 ] || fail "language: exit code $(cat "$work/wlang.exit" 2>/dev/null)"
[ "$(cat "$gdir/language.ini" 2>/dev/null)" = $'Deutsch\r' ] || fail "language.ini: $(od -c "$gdir/language.ini" 2>&1 | head -2)"

if ((failed)); then
  echo "wine runs: FAILED"
  exit 1
fi
echo "wine runs: all passed"
