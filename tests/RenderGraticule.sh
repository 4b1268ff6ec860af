#!/bin/sh
# RenderGraticule.sh VARNPROJ RSVG_CONVERT LABEL OUT: draws the label's
# graticule to OUT.svg, renders it to OUT.png with librsvg and checks that a
# PNG image of the picture's size came out.
set -eu
varnproj=$1 rsvg=$2 label=$3 out=$4
case $rsvg in *NOTFOUND* | "") echo "rsvg-convert not found (Debian package librsvg2-bin)"; exit 1 ;; esac
mkdir -p "$(dirname "$out")"
rm -f "$out.svg" "$out.png"
"$varnproj" --graticule "$out.svg" "$label"
"$rsvg" --format png --output "$out.png" "$out.svg"
# The PNG signature, then the IHDR width and height against the SVG's own.
[ "$(od -An -tx1 -N8 "$out.png" | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$out.png is not a PNG"; exit 1; }
width=$(od -An -tu1 -j16 -N4 "$out.png" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
height=$(od -An -tu1 -j20 -N4 "$out.png" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
svgsize=$(sed -n 's/.*<svg [^>]*width="\([0-9.]*\)" height="\([0-9.]*\)".*/\1 \2/p' "$out.svg" |
  awk '{printf "%d %d", $1 + 0.5, $2 + 0.5}')
[ "$width $height" = "$svgsize" ] || { echo "rendered $width x $height, picture $svgsize"; exit 1; }
echo "$out.png: $width x $height"
