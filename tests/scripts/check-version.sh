#!/bin/sh
# Every place a user reads the project's version gives the one CMake defines:
# both programs' --version, the host library's file name, varn.pc, the Debian
# changelog, the Python package's __version__ and any manual page that names
# a version.
#   check-version.sh VERSION BUILD_DIR PYTHON SOURCE_DIR
set -eu
version=$1 build=$2 python=$3 source=$4
status=0
check() {  # check WHAT ACTUAL
  if [ "$2" = "$version" ]; then
    echo "$1: $2"
  else
    echo "$1 gives [$2], not the project's version [$version]"
    status=1
  fi
}
check "varnproj --version" "$("$build/bin/varnproj" --version | sed -n '1s/^varnproj //p')"
if [ -x "$build/bin/varnwarp" ]; then
  check "varnwarp --version" "$("$build/bin/varnwarp" --version | sed -n '1s/^varnwarp //p')"
fi
lib=$(ls "$build"/lib*/libvarn.so.*.*.* "$build"/lib/*/libvarn.so.*.*.* 2>/dev/null | head -1)
check "the host library's file" "${lib##*/libvarn.so.}"
check "varn.pc" "$(sed -n 's/^Version: //p' "$build/varn.pc")"
check "the Debian changelog" "$(sed -n '1s/^varn (\([^)]*\)).*/\1/p' "$build/debian/changelog")"
if [ -d "$build/python/varn" ]; then
  check "varn.__version__" "$(PYTHONPATH="$build/python" PYTHONDONTWRITEBYTECODE=1 "$python" -c \
    'import varn; print(varn.__version__)')"
fi
for page in "$source"/tools/*/*.1; do
  [ -f "$page" ] || continue
  named=$(sed -n '1s/^\.TH .*"varn \([0-9][^"]*\)".*/\1/p' "$page")
  [ -z "$named" ] || check "${page#"$source"/}" "$named"
done
exit $status
