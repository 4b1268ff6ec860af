#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, then checks the library search
# paths of every ELF file in the build tree and in the installed tree.
#   runpath-build-and-install.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$0")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$1" --prefix "$stage/prefix" > "$stage/install.log" 2>&1 ||
  { cat "$stage/install.log"; exit 1; }
/usr/bin/python3 "$here/check_runpath.py" "$1" "$stage/prefix"
