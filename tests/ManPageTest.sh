#!/bin/sh
# The man page renders without a warning and names every option that
# the program's --help lists.   Usage: ManPageTest.sh PROGRAM MANPAGE
set -eu
tool=$1
page=$2
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff: $warnings"; exit 1; }
text=$(groff -man -Tascii -P-cbu "$page" 2>/dev/null)
missing=0
for option in $("$tool" --help | sed -n 's/^  \(-[A-Za-z]\), \(--[a-z-]*\).*/\1 \2/p; t; s/^  \(-[A-Za-z]\) .*/\1/p; s/^  \(--[a-z-]*\).*/\1/p'); do
  printf '%s\n' "$text" | grep -q -- "$option" || { echo "not in the man page: $option"; missing=1; }
done
exit $missing
