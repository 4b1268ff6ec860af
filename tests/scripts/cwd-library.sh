#!/usr/bin/env bash
# A program of the build tree, run from a directory that holds a fake
# libQt6Core.so.6, must not load it: it runs normally and the fake's
# constructor leaves no HIJACKED file behind.
#   cwd-library.sh FAKE_LIBRARY PROGRAM [ARG...]
set -euo pipefail
fake=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$fake" "$dir/libQt6Core.so.6"
cd "$dir"
status=0
"$@" > out.txt 2> err.txt || status=$?
if [ -e HIJACKED ]; then
  echo "$1 loaded the libQt6Core.so.6 of its working directory"
  exit 1
fi
[ "$status" -eq 0 ] || { echo "$* failed ($status):"; cat err.txt; exit 1; }
cat out.txt
