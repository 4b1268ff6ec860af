#!/usr/bin/env bash
# Wall time of varnproj against PROJ's proj filter on the same million points,
# forward and inverse, at 12 significant digits; best of three runs each.
#   bench/tool-vs-proj.sh [BUILD_DIR] [POINTS]
set -euo pipefail
BUILD=${1:-build}
N=${2:-1000000}
TOOL="$BUILD/bin/varnproj"
command -v proj >/dev/null || { echo "proj (Debian proj-bin) is not installed" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

BEST_DIGITS=4
. "$(dirname "$0")/mars-points.sh"
"$TOOL" --precision 17 "$WORK/mars.map" < "$WORK/latlon" > "$WORK/xy"

IN="$WORK/latlon" ours_f=$(IN="$WORK/latlon" best "$TOOL" --precision 12 "$WORK/mars.map")
theirs_f=$(IN="$WORK/lonlat" best proj -f %.12g $PROJ_ARGS)
ours_i=$(IN="$WORK/xy" best "$TOOL" -I --precision 12 "$WORK/mars.map")
theirs_i=$(IN="$WORK/xy" best proj -I -f %.12g $PROJ_ARGS)

printf "%-8s %12s %12s %8s\n" direction varnproj_s proj_s ratio
printf "%-8s %12s %12s %8.3f\n" forward "$ours_f" "$theirs_f" "$(echo "$ours_f $theirs_f" | awk '{ print $1 / $2 }')"
printf "%-8s %12s %12s %8.3f\n" inverse "$ours_i" "$theirs_i" "$(echo "$ours_i $theirs_i" | awk '{ print $1 / $2 }')"
