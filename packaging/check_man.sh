#!/usr/bin/env bash
# Renders each manual page as man and groff do; any warning, or a page they cannot render,
# fails the check.
set -uo pipefail
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
             man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || warnings+=" (man failed)"
  warnings+=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || warnings+=" (groff failed)"
  if [ -n "$warnings" ]; then
    warnings=${warnings//troff:/$'\n'troff:}
    echo "$page:"; echo "$warnings"; status=1
  else
    echo "$page: no warnings"
  fi
done
exit $status
