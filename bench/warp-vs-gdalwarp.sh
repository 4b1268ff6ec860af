#!/usr/bin/env bash
# Wall time of varnwarp against gdalwarp on the same work: a synthetic global
# Float32 mosaic of Mars (examples/mosaic/make_mosaic.py) resampled onto the
# Mars north polar map of examples/mars-north.map, both writing the same
# output (tiled GeoTIFF, DEFLATE, NUM_THREADS=ALL_CPUS for the compression),
# single-threaded and on all cores; best of RUNS runs each (default 3, the two
# tools taking turns), with the peak memory of the best run; the load average
# before and after is printed, the machine being shared. gdalwarp runs with
# its defaults otherwise (its approximate transformer included), with -multi
# -wo NUM_THREADS=ALL_CPUS on all cores. The same runs with COMPRESS=NONE on both sides give the share of
# the wall time that the compression takes (1 - uncompressed / compressed).
# Then a cloud-optimised GeoTIFF with overviews, varnwarp -of COG against
# gdalwarp -of COG (both DEFLATE, the COG driver's 512-pixel tiles). gdalwarp
# 3.6's COG driver resamples the overviews by CUBIC, its default, whatever -r
# says, unless -co RESAMPLING names a method (varnwarp's default is the warp's
# own method); so both tools are given -co RESAMPLING= the method (NEAREST,
# BILINEAR, AVERAGE, ...) and build the same overviews. Last, the accuracy of
# both against an analytic function (bench/warp_accuracy.py).
# METHODS picks the methods (default every one: nearest bilinear cubic lanczos average mode),
# COG_METHODS those of the COG table (default nearest bilinear average; "" for none);
# SHARE=0 leaves out the uncompressed runs, ACCURACY=0 the accuracy table.
#   [RUNS=N] [METHODS="..."] [COG_METHODS="..."] [SHARE=0] [ACCURACY=0]
#     bench/warp-vs-gdalwarp.sh [BUILD_DIR] [MOSAIC_COLUMNS] [RESOLUTION_M]
set -euo pipefail
BUILD=${1:-build}
COLUMNS=${2:-7200}
RES=${3:-500}
RUNS=${RUNS:-3}
METHODS=${METHODS:-nearest bilinear cubic lanczos average mode}
COG_METHODS=${COG_METHODS-nearest bilinear average}
SHARE=${SHARE:-1}
ACCURACY=${ACCURACY:-1}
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

once() {  # once NAME CMD...: one timed run, its wall time and peak RSS kept as the best of NAME's so far
  local name=$1
  shift
  rm -f "$WORK/out.tif"
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > /dev/null 2> "$WORK/err" ||
    { cat "$WORK/err" >&2; exit 1; }
  read -r t m < "$WORK/time"
  if [ -z "${BEST[$name]:-}" ] || awk -v a="$t" -v b="${BEST[$name]}" 'BEGIN { exit !(a < b) }'; then
    BEST[$name]=$t
    RSS[$name]=$m
  fi
}
declare -A BEST RSS

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
# run KIND THREADS METHOD [CREATION OPTION...]: both tools on one case, best of RUNS each.
run() {
  local kind=$1 threads=$2 method=$3 g=$3
  shift 3
  [ "$method" = nearest ] && g=near
  local ours=(-q -r "$method" --resolution "$RES") gdal=(-q -r "$g" -t_srs "$PROJ"
    -te "$X0" "$Y0" "$X1" "$Y1" -tr "$RES" "$RES")
  [ "$threads" = 1 ] && ours+=(-j 1) || gdal+=(-multi -wo NUM_THREADS=ALL_CPUS)
  if [ "$kind" = cog ]; then  # the overviews by the warp's method on both sides
    local resampling
    resampling=$(echo "$method" | tr '[:lower:]' '[:upper:]')
    ours+=(-of COG --co "RESAMPLING=$resampling")
    gdal+=(-of COG -co "RESAMPLING=$resampling")
  fi
  local co
  for co in "$@"; do
    ours+=(--co "$co")
    gdal+=(-co "$co")
  done
  # The two tools take turns, so that a slow spell of the machine falls on both.
  local a="ours-$kind-$threads-$method" b="gdal-$kind-$threads-$method"
  for _ in $(seq "$RUNS"); do
    once "$a" "$TOOL" "${ours[@]}" "$LABEL" "$WORK/mosaic.tif" "$WORK/out.tif"
    once "$b" gdalwarp "${gdal[@]}" "$WORK/mosaic.tif" "$WORK/out.tif"
  done
  echo "$a ${BEST[$a]} ${RSS[$a]}"
  echo "$b ${BEST[$b]} ${RSS[$b]}"
}
{
  for method in $METHODS; do
    for threads in 1 all; do
      run tif "$threads" "$method" TILED=YES COMPRESS=DEFLATE NUM_THREADS=ALL_CPUS
      [ "$SHARE" = 0 ] || run none "$threads" "$method" TILED=YES COMPRESS=NONE
    done
  done
  for method in $COG_METHODS; do
    for threads in 1 all; do
      run cog "$threads" "$method" COMPRESS=DEFLATE NUM_THREADS=ALL_CPUS
    done
  done
} > "$WORK/times"

PIXELS=$(awk -v a="$X0" -v b="$X1" -v r="$RES" 'BEGIN { n = (b - a) / r; printf "%d", n + 0.5 }')
echo "mosaic ${COLUMNS} x $((COLUMNS / 2)) Float32 -> ${PIXELS} x ${PIXELS} at ${RES} m, $(nproc) cores, best of $RUNS"
echo "load average before: $LOAD_BEFORE; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "GeoTIFF (tiled, DEFLATE); compression's share = 1 - (the same run with COMPRESS=NONE) / this run:"
echo
echo "| method | threads | varnwarp s | gdalwarp s | ratio | uncompressed: varnwarp s | gdalwarp s | ratio | compression's share: varnwarp | gdalwarp | peak MB: varnwarp | gdalwarp |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
table() {  # table KINDS METHODS
  awk -v kinds="$1" -v methodList="$2" '
    { split($1, k, "-"); t[k[1], k[2], k[3], k[4]] = $2; m[k[1], k[2], k[3], k[4]] = $3 }
    function cell(x) { return x == "" ? "-" : sprintf("%.2f", x) }
    function ratio(a, b) { return a == "" || b == "" ? "-" : sprintf("%.2f", a / b) }
    function share(c, n) { return c == "" || n == "" ? "-" : sprintf("%.2f", 1 - n / c) }
    END {
      count = split(methodList, methods, " ")
      split("1 all", threads, " ")
      for (i = 1; i <= count; i++) for (j = 1; j <= 2; j++) {
        me = methods[i]; th = threads[j]
        if (kinds == "cog") {
          printf "| %s | %s | %s | %s | %s | %d | %d |\n", me, th, cell(t["ours", "cog", th, me]),
            cell(t["gdal", "cog", th, me]), ratio(t["ours", "cog", th, me], t["gdal", "cog", th, me]),
            m["ours", "cog", th, me] / 1024, m["gdal", "cog", th, me] / 1024
          continue
        }
        a = t["ours", "tif", th, me]; b = t["gdal", "tif", th, me]
        c = t["ours", "none", th, me]; d = t["gdal", "none", th, me]
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d | %d |\n", me, th, cell(a),
          cell(b), ratio(a, b), cell(c), cell(d), ratio(c, d), share(a, c), share(b, d),
          m["ours", "tif", th, me] / 1024, m["gdal", "tif", th, me] / 1024
      }
    }' "$WORK/times"
}
table tif "$METHODS"
if [ -n "$COG_METHODS" ]; then
  echo
  echo "COG with overviews (-of COG on both sides, DEFLATE, -co RESAMPLING= the method on both):"
  echo
  echo "| method | threads | varnwarp s | gdalwarp s | ratio | varnwarp peak MB | gdalwarp peak MB |"
  echo "|---|---|---|---|---|---|---|"
  table cog "$COG_METHODS"
fi
if [ "$ACCURACY" != 0 ]; then
  echo
  VARNWARP="$TOOL" /usr/bin/python3 "$HERE/warp_accuracy.py" "$LABEL" "$PROJ"
fi
