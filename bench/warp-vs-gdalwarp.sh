#!/usr/bin/env bash
# Wall time of varnwarp against gdalwarp on the same work: a synthetic global
# Float32 mosaic of Mars (examples/mosaic/make_mosaic.py) resampled onto the
# Mars north polar map of examples/mars-north.map, both writing the same
# output (tiled GeoTIFF, DEFLATE, NUM_THREADS=ALL_CPUS for the compression),
# single-threaded and on all cores; best of RUNS runs each (default 3), with the
# peak memory of the best run; the load average before and after is printed, the
# machine being shared. gdalwarp runs with its defaults otherwise (its
# approximate transformer included), with -multi -wo NUM_THREADS=ALL_CPUS on
# all cores. Then the accuracy of both against an analytic function
# (bench/warp_accuracy.py).
# METHODS picks the methods (default every one: nearest bilinear cubic lanczos average mode).
#   [RUNS=N] [METHODS="..."] bench/warp-vs-gdalwarp.sh [BUILD_DIR] [MOSAIC_COLUMNS] [RESOLUTION_M]
set -euo pipefail
BUILD=${1:-build}
COLUMNS=${2:-7200}
RES=${3:-500}
RUNS=${RUNS:-3}
METHODS=${METHODS:-nearest bilinear cubic lanczos average mode}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
TOOL="$BUILD/bin/varnwarp"
LABEL="$ROOT/examples/mars-north.map"
command -v gdalwarp >/dev/null || { echo "gdalwarp (Debian gdal-bin) is not installed" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

/usr/bin/python3 "$ROOT/examples/mosaic/make_mosaic.py" --columns "$COLUMNS" --type Float32 "$WORK/mosaic.tif"
read -r MINX MAXX MINY MAXY < <("$BUILD/bin/varnproj" --range "$LABEL")
# The label's range widened to whole pixels, as varnwarp does by default.
read -r X0 X1 Y0 Y1 < <(awk -v a="$MINX" -v b="$MAXX" -v c="$MINY" -v d="$MAXY" -v r="$RES" '
  function fl(x) { return x < 0 && x != int(x) ? int(x) - 1 : int(x) }
  function ce(x) { return -fl(-x) }
  BEGIN { printf "%.17g %.17g %.17g %.17g\n", fl(a / r) * r, ce(b / r) * r, fl(c / r) * r, ce(d / r) * r }')
PROJ=$("$BUILD/bin/varnproj" --proj-string "$LABEL" 2>/dev/null | grep -v '^#' | head -1 || true)
if [ -z "$PROJ" ]; then  # a varnproj without --proj-string: the same map written out
  PROJ="+proj=stere +lat_0=90 +lat_ts=71.2072736801355 +lon_0=0 +a=3396190 +b=3376200 +units=m +no_defs"
fi
CO=(-co TILED=YES -co COMPRESS=DEFLATE -co NUM_THREADS=ALL_CPUS)

best() {  # best NAME CMD...: best wall time of RUNS runs, and that run's peak RSS
  local name=$1 best="" rss=""
  shift
  for _ in $(seq "$RUNS"); do
    rm -f "$WORK/out.tif"
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > /dev/null 2> "$WORK/err" ||
      { cat "$WORK/err" >&2; exit 1; }
    read -r t m < "$WORK/time"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$t
      rss=$m
    fi
  done
  echo "$name $best $rss"
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
{
  for method in $METHODS; do
    g=$method; [ "$method" = nearest ] && g=near
    best "ours-1-$method" "$TOOL" -q -j 1 -r "$method" --resolution "$RES" --co NUM_THREADS=ALL_CPUS \
      "$LABEL" "$WORK/mosaic.tif" "$WORK/out.tif"
    best "gdal-1-$method" gdalwarp -q -r "$g" "${CO[@]}" -t_srs "$PROJ" -te "$X0" "$Y0" "$X1" "$Y1" \
      -tr "$RES" "$RES" "$WORK/mosaic.tif" "$WORK/out.tif"
    best "ours-all-$method" "$TOOL" -q -r "$method" --resolution "$RES" --co NUM_THREADS=ALL_CPUS \
      "$LABEL" "$WORK/mosaic.tif" "$WORK/out.tif"
    best "gdal-all-$method" gdalwarp -q -multi -wo NUM_THREADS=ALL_CPUS -r "$g" "${CO[@]}" \
      -t_srs "$PROJ" -te "$X0" "$Y0" "$X1" "$Y1" -tr "$RES" "$RES" "$WORK/mosaic.tif" "$WORK/out.tif"
  done
} > "$WORK/times"

PIXELS=$(awk -v a="$X0" -v b="$X1" -v r="$RES" 'BEGIN { n = (b - a) / r; printf "%d", n + 0.5 }')
echo "mosaic ${COLUMNS} x $((COLUMNS / 2)) Float32 -> ${PIXELS} x ${PIXELS} at ${RES} m, $(nproc) cores, best of $RUNS"
echo "load average before: $LOAD_BEFORE; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| method | threads | varnwarp s | gdalwarp s | ratio | varnwarp peak MB | gdalwarp peak MB |"
echo "|---|---|---|---|---|---|---|"
awk -v methodList="$METHODS" '
  { split($1, k, "-"); t[k[1], k[2], k[3]] = $2; m[k[1], k[2], k[3]] = $3 }
  END {
    count = split(methodList, methods, " ")
    split("1 all", threads, " ")
    for (i = 1; i <= count; i++) for (j = 1; j <= 2; j++) {
      me = methods[i]; th = threads[j]
      printf "| %s | %s | %.2f | %.2f | %.2f | %d | %d |\n", me, th == "1" ? "1" : "all", \
        t["ours", th, me], t["gdal", th, me], t["ours", th, me] / t["gdal", th, me], \
        m["ours", th, me] / 1024, m["gdal", th, me] / 1024
    }
  }' "$WORK/times"
echo
VARNWARP="$TOOL" /usr/bin/python3 "$HERE/warp_accuracy.py" "$LABEL" "$PROJ"
