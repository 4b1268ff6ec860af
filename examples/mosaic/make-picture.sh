#!/usr/bin/env bash
# The picture in docs/varnwarp.md: a synthetic global mosaic of Mars (make_mosaic.py)
# warped by varnwarp onto the Mars north polar map (examples/mars-north.map),
# coloured, with varnproj's graticule drawn over it.
#   examples/mosaic/make-picture.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$(dirname "$HERE")")
BUILD=${1:-$ROOT/build}
OUT=${2:-$ROOT/docs/mars-north-warp.png}
LABEL=$ROOT/examples/mars-north.map
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

/usr/bin/python3 "$HERE/make_mosaic.py" --columns 1440 "$WORK/mosaic.tif"
# Twice the picture's resolution, averaged down when rendered.
"$BUILD/bin/varnwarp" -q -r bilinear --size 1280 1280 "$LABEL" "$WORK/mosaic.tif" "$WORK/north.tif"
cat > "$WORK/ramp.txt" <<'RAMP'
1 70 35 22
90 140 72 42
160 196 120 76
205 222 170 130
225 240 232 224
255 255 255 255
RAMP
gdaldem color-relief -q "$WORK/north.tif" "$WORK/ramp.txt" "$WORK/rgb.tif"
gdal_translate -q -of PNG -r average -outsize 640 640 "$WORK/rgb.tif" "$WORK/map.png"
"$BUILD/bin/varnproj" --graticule "$WORK/graticule.svg" "$LABEL"
# The map goes under the lines, exactly on the rectangle of the label's range.
/usr/bin/python3 - "$WORK/graticule.svg" "$WORK/map.png" "$WORK/picture.svg" <<'PY'
import base64, re, sys
svg = open(sys.argv[1], encoding="utf-8").read()
rect = re.search(r'<rect ([^>]*)class="range"', svg).group(1)
box = {k: v for k, v in re.findall(r'(x|y|width|height)="([^"]+)"', rect)}
data = base64.b64encode(open(sys.argv[2], "rb").read()).decode()
image = (f'<image x="{box["x"]}" y="{box["y"]}" width="{box["width"]}" height="{box["height"]}" '
         f'preserveAspectRatio="none" href="data:image/png;base64,{data}"/>\n')
svg = svg.replace('<g class="plot-area">\n', '<g class="plot-area">\n' + image, 1)
open(sys.argv[3], "w", encoding="utf-8").write(svg)
PY
rsvg-convert "$WORK/picture.svg" -o "$WORK/picture.png"
# A palette of 256 colours keeps the file small.
/usr/bin/python3 /usr/bin/rgb2pct.py -q "$WORK/picture.png" "$WORK/palette.tif" 2>/dev/null ||
  /usr/bin/python3 /usr/bin/rgb2pct.py "$WORK/picture.png" "$WORK/palette.tif" > /dev/null
gdal_translate -q -of PNG "$WORK/palette.tif" "$OUT"
rm -f "$OUT.aux.xml"
echo "wrote $OUT"
