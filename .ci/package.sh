#!/usr/bin/env bash
# Install and package checks:
#  1. install BUILD into a temporary prefix; build a downstream program with
#     find_package(Varn) and one with pkg-config against it and run both and
#     the installed tool; move the prefix and do it all again;
#  2. build the Debian packages as docs/packaging.md does (./build.sh package: a
#     tree configured for /usr with Debian's flags), and again with
#     cpack -B; check their contents, run lintian on each (any error, or any
#     hardening tag under -I --pedantic, fails);
#  3. as root: install the packages with dpkg -i (python3-varn byte-compiled,
#     its import run with bytecode writing on), run the tools, build the
#     downstream program against /usr both ways and run it, then remove the
#     packages and check that nothing is left (removal also runs from a trap,
#     so a failed run leaves the machine clean). VARN_SKIP_DPKG=1 skips it.
#   .ci/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
DEB_BUILD=${DEB_BUILD:-build-deb}
WORK=$(mktemp -d)
INSTALLED=()  # Debian packages this run installed
cleanup() {
  if [ ${#INSTALLED[@]} -gt 0 ]; then
    echo "== removing ${INSTALLED[*]}"
    dpkg --purge "${INSTALLED[@]}" > /dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
./build.sh deps lintian

LIBDIR=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$BUILD/CMakeCache.txt")
MCMURDO="PolarStereographic 1.0: 305433.405 -1289661.030"

# downstream PREFIX NAME: builds examples/downstream against PREFIX with CMake
# and with pkg-config and runs both on the installed Earth example.
downstream() {
  local prefix=$1 name=$2 examples=$1/share/varn/examples
  cmake -S examples/downstream -B "$WORK/$name-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
  cmake --build "$WORK/$name-cmake" > /dev/null
  local out
  out=$("$WORK/$name-cmake/polar_point" "$examples/earth-south.map" -77.846 166.676)
  [ "$out" = "$MCMURDO" ] || { echo "CMake-built program printed: $out"; return 1; }
  local pc=$prefix/$LIBDIR/pkgconfig
  # shellcheck disable=SC2046
  g++ -std=c++17 examples/downstream/main.cpp $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs varn) \
    -Wl,-rpath,"$prefix/$LIBDIR" -o "$WORK/$name-pc"
  out=$("$WORK/$name-pc" "$examples/earth-south.map" -77.846 166.676)
  [ "$out" = "$MCMURDO" ] || { echo "pkg-config-built program printed: $out"; return 1; }
  echo "$name: the CMake and the pkg-config programs both print: $out"
}

echo "== install into a temporary prefix (library directory $LIBDIR)"
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" > /dev/null
test -x "$PREFIX/bin/varnproj"
test -f "$PREFIX/$LIBDIR/varn/plugins/libPolarStereographic.so"
grep -q '^prefix=${pcfiledir}/' "$PREFIX/$LIBDIR/pkgconfig/varn.pc"
downstream "$PREFIX" installed

echo "== the same from the moved prefix"
mv "$PREFIX" "$WORK/moved"
downstream "$WORK/moved" moved
printf -- '-77.846 166.676\n' | "$WORK/moved/bin/varnproj" --precision 10 "$WORK/moved/share/varn/examples/earth-south.map"

echo "== Debian packages (./build.sh package, in $DEB_BUILD)"
# The command of docs/packaging.md: a tree configured for /usr with Debian's compiler
# and linker flags, every hardening feature on.
DEB_BUILD_DIR=$DEB_BUILD ./build.sh package > "$WORK/deb-build.log" 2>&1 ||
  { tail -40 "$WORK/deb-build.log"; exit 1; }
DEB_LIBDIR=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$DEB_BUILD/CMakeCache.txt")
mapfile -t DEBS < <(ls "$DEB_BUILD"/*.deb)
expect() {  # expect PACKAGE FILE...: the package exists and holds the files
  local deb
  deb=$(ls "$DEB_BUILD/$1"_*.deb)
  shift
  dpkg-deb --contents "$deb" > "$WORK/contents"
  for f in "$@"; do
    grep -q " ./${f#/}\( -> .*\)\?\$" "$WORK/contents" || { echo "$deb lacks $f"; cat "$WORK/contents"; return 1; }
  done
}
# cpack -B DIR builds the same packages in DIR.
(cd "$DEB_BUILD" && cpack -B "$WORK/cpack-b" > "$WORK/cpack-b.log" 2>&1) ||
  { cat "$WORK/cpack-b.log"; echo "cpack -B failed"; exit 1; }
diff <(cd "$DEB_BUILD" && ls ./*.deb) <(cd "$WORK/cpack-b" && ls ./*.deb) ||
  { echo "cpack -B made other packages"; exit 1; }
echo "cpack -B: the same $(cd "$WORK/cpack-b" && ls ./*.deb | wc -l) packages"
expect libvarn1 "usr/$DEB_LIBDIR/libvarn.so.1" "usr/$DEB_LIBDIR/varn/plugins/libPolarStereographic.so" \
  usr/share/doc/libvarn1/copyright usr/share/doc/libvarn1/changelog.gz
expect libvarn-dev usr/include/varn/Projection.h usr/include/varn/VarnVersion.h "usr/$DEB_LIBDIR/libvarn.so" \
  "usr/$DEB_LIBDIR/cmake/Varn/VarnConfig.cmake" "usr/$DEB_LIBDIR/pkgconfig/varn.pc"
expect varn-tools usr/bin/varnproj usr/share/varn/examples/earth-south.map
for page in tools/*.1 tools/*/*.1; do  # each manual page, compressed
  [ -f "$page" ] && expect varn-tools "usr/share/man/man1/$(basename "$page").gz"
done
if [ -x "$DEB_BUILD/bin/varnwarp" ]; then expect varn-tools usr/bin/varnwarp; fi
if [ -d "$DEB_BUILD/python" ]; then expect python3-varn usr/lib/python3/dist-packages/varn/__init__.py; fi
for deb in "${DEBS[@]}"; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

echo "== lintian (fails on any error)"
status=0
lintian --fail-on error --tag-display-limit 0 "${DEBS[@]}" > "$WORK/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$WORK/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian found errors (status $status)"; exit 1; }
echo "lintian: no errors"
# Debian's hardening in every ELF file: no hardening tag even among the
# pedantic and informational ones.
lintian -I --pedantic --tag-display-limit 0 "${DEBS[@]}" > "$WORK/lintian-pedantic.log" 2>&1 || true
if grep -E '\bhardening-' "$WORK/lintian-pedantic.log"; then
  echo "lintian: the packages lack hardening"; exit 1
fi
echo "lintian -I --pedantic: no hardening tag"

if [ "${VARN_SKIP_DPKG:-0}" = 1 ]; then
  echo "== installed packages: skipped (VARN_SKIP_DPKG=1)"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || { echo "installing the packages needs root (VARN_SKIP_DPKG=1 skips it)"; exit 1; }
NAMES=()
for deb in "${DEBS[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "ok installed"; then
    echo "$name is already installed on this machine: not touching it"; exit 1
  fi
  NAMES+=("$name")
done
for deb in "${DEBS[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done | sed 's#^\./#/#' |
  grep -v '/$' > "$WORK/files"

echo "== dpkg -i ${NAMES[*]}"
INSTALLED=("${NAMES[@]}")
dpkg -i "${DEBS[@]}" > "$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; exit 1; }
(
  cd "$WORK"  # away from the source tree, so nothing is picked up from it
  varnproj --version
  printf -- '-77.846 166.676\n' | varnproj --precision 10 /usr/share/varn/examples/earth-south.map
  varnproj --graticule "$WORK/mars.svg" /usr/share/varn/examples/mars-north.map
  grep -q '<svg' "$WORK/mars.svg"
  if command -v varnwarp > /dev/null; then varnwarp --version; fi
  if printf '%s\n' "${NAMES[@]}" | grep -qx python3-varn; then
    # Byte-compiled on installation; imported with bytecode writing on, as
    # root, so that whatever the interpreter writes must go on removal too.
    ls /usr/lib/python3/dist-packages/varn/__pycache__/__init__.*.pyc > /dev/null ||
      { echo "python3-varn was not byte-compiled on installation"; exit 1; }
    env -u PYTHONDONTWRITEBYTECODE /usr/bin/python3 -c 'import varn, varn.dask; print("python3-varn:", varn.__file__)'
  fi
)
# The downstream program against /usr: no prefix path, no rpath; the system
# path finds libvarn.so.1.
cmake -S examples/downstream -B "$WORK/usr-cmake" -G Ninja > /dev/null
cmake --build "$WORK/usr-cmake" > /dev/null
out=$("$WORK/usr-cmake/polar_point" /usr/share/varn/examples/earth-south.map -77.846 166.676)
[ "$out" = "$MCMURDO" ] || { echo "CMake-built program against /usr printed: $out"; exit 1; }
# shellcheck disable=SC2046
g++ -std=c++17 examples/downstream/main.cpp $(pkg-config --cflags --libs varn) -o "$WORK/usr-pc"
out=$("$WORK/usr-pc" /usr/share/varn/examples/earth-south.map -77.846 166.676)
[ "$out" = "$MCMURDO" ] || { echo "pkg-config-built program against /usr printed: $out"; exit 1; }
echo "against /usr: the CMake and the pkg-config programs both print: $out"

echo "== dpkg --purge ${NAMES[*]}"
dpkg --purge "${NAMES[@]}" > "$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; exit 1; }
INSTALLED=()
left=0
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then echo "left behind: $f"; left=1; fi
done < "$WORK/files"
for d in /usr/include/varn "/usr/$DEB_LIBDIR/varn" "/usr/$DEB_LIBDIR/cmake/Varn" /usr/share/varn \
  /usr/lib/python3/dist-packages/varn; do
  if [ -e "$d" ]; then echo "left behind: $d"; left=1; fi
done
[ "$left" -eq 0 ]
echo "removed: nothing of the packages is left"
