#!/usr/bin/env bash
# Install and package checks: install into a temporary prefix, build a small
# downstream program with find_package(Varn) and with pkg-config, run it and
# the installed tool (also after moving the prefix), then build the Debian
# package and check its contents.
#   .ci/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "== install into a temporary prefix"
cmake --install "$BUILD" --prefix "$WORK/prefix" > /dev/null
PREFIX="$WORK/prefix"
test -x "$PREFIX/bin/varnproj"
test -f "$PREFIX/lib/varn/plugins/libPolarStereographic.so"

echo "== a downstream program built with find_package(Varn)"
cmake -S examples/downstream -B "$WORK/downstream" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" > /dev/null
cmake --build "$WORK/downstream" > /dev/null
out=$("$WORK/downstream/polar_point" "$PREFIX/share/varn/examples/earth-south.map" -77.846 166.676)
echo "$out"
[ "$out" = "PolarStereographic 1.0: 305433.405 -1289661.030" ]

echo "== the same program built with pkg-config"
PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" g++ -std=c++17 examples/downstream/main.cpp \
  $(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --cflags --libs varn) \
  -Wl,-rpath,"$PREFIX/lib" -o "$WORK/polar_point_pc"
[ "$("$WORK/polar_point_pc" "$PREFIX/share/varn/examples/earth-south.map" -77.846 166.676)" = "$out" ]

echo "== the installed tool finds the installed plug-in, from a moved prefix too"
mv "$PREFIX" "$WORK/moved"
printf -- '-77.846 166.676\n' | "$WORK/moved/bin/varnproj" --precision 10 "$WORK/moved/share/varn/examples/earth-south.map"

echo "== Debian package"
(cd "$BUILD" && cpack -G DEB > cpack.log 2>&1) || { cat "$BUILD/cpack.log"; exit 1; }
deb=$(ls "$BUILD"/varn_*.deb | head -1)
dpkg-deb --contents "$deb" > "$WORK/contents"
for f in ./usr/lib/libvarn.so.1.0.0 ./usr/lib/varn/plugins/libPolarStereographic.so ./usr/bin/varnproj \
         ./usr/include/varn/Projection.h ./usr/lib/cmake/Varn/VarnConfig.cmake; do
  grep -q " $f\$" "$WORK/contents" || { echo "package lacks $f"; cat "$WORK/contents"; exit 1; }
done
echo "$deb holds the library, the plug-in and the tool"
