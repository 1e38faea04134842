#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks that both programs, their manual pages and the
# copyright arrive and work from there.
# Usage: check_install.sh BUILD_DIR PREFIX VERSION
set -euo pipefail
build=$1 prefix=$2 version=$3
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for f in bin/dokimport bin/doktool share/man/man1/dokimport.1.gz share/man/man1/doktool.1.gz \
         share/doc/dokimport/copyright share/doc/dokimport/changelog.Debian.gz; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
for program in dokimport doktool; do
  got=$("$prefix/bin/$program" --version </dev/null) || true
  [ "$got" = "$program $version" ] || { echo "$program --version: '$got'"; status=1; }
  page=$(MANPATH="$prefix/share/man" man -w "$program" 2>&1) || true
  [ "$page" = "$prefix/share/man/man1/$program.1.gz" ] || { echo "man -w $program: $page"; status=1; }
done
rm -rf "$prefix"
[ $status = 0 ] && echo "installed and found: dokimport, doktool and their pages"
exit $status
