#!/usr/bin/env bash
# Wall time of varnwarp writing the same map in each output format: a synthetic
# global Float32 mosaic of Mars (examples/mosaic/make_mosaic.py) onto the Mars
# north polar map of examples/mars-north.map, bilinear, on all cores; best of
# RUNS runs each (default 3), with the output's size on disk. GTiff is written
# in place; COG, netCDF and Zarr are copied by GDAL from a finished GeoTIFF and
# read back against it, which is what the other rows add. Not in CI.
#   [RUNS=N] bench/output-formats.sh [BUILD_DIR] [MOSAIC_COLUMNS] [RESOLUTION_M]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
COLUMNS=${2:-2880}
RES=${3:-2000}
RUNS=${RUNS:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
TOOL="$BUILD/bin/varnwarp"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
/usr/bin/python3 "$ROOT/examples/mosaic/make_mosaic.py" --columns "$COLUMNS" --type Float32 m.tif >/dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| output | -of | best s | size KB |"
echo "|---|---|---|---|"
for case in "o.tif:" "cog.tif:COG" "o.nc:" "o.zarr:"; do
  out=${case%%:*}
  format=${case#*:}
  best=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$out"
    start=$(date +%s.%N)
    "$TOOL" -q ${format:+-of "$format"} -r bilinear -tr "$RES" "$RES" \
      "$ROOT/examples/mars-north.map" m.tif "$out"
    end=$(date +%s.%N)
    best=$(echo "$start $end $best" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  printf '| %s | %s | %.2f | %s |\n' "$out" "${format:--}" "$best" "$(du -sk "$out" | cut -f1)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
