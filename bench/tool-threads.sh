#!/usr/bin/env bash
# varnproj's wall time against the read-and-write floor (a filter that only
# reads and writes the same numbers), against itself on several threads, and
# against PROJ's proj filter, on the same points (1e7 by default); best of
# three runs each. Not run in CI.
#   bench/tool-threads.sh [BUILD_DIR] [POINTS]
set -euo pipefail
BUILD=${1:-build}
N=${2:-10000000}
TOOL="$BUILD/bin/varnproj"
FLOOR="$BUILD/bin/read_write_floor"
CORES=$(nproc)
command -v proj >/dev/null || { echo "proj (Debian proj-bin) is not installed" >&2; exit 1; }
[ -x "$FLOOR" ] || { echo "build the benchmarks first (read_write_floor)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

. "$(dirname "$0")/mars-points.sh"

IN="$WORK/latlon"
floor=$(IN="$WORK/latlon" best "$FLOOR")
one=$(IN="$WORK/latlon" best "$TOOL" -j 1 "$WORK/mars.map")
many=$(IN="$WORK/latlon" best "$TOOL" -j "$CORES" "$WORK/mars.map")
one12=$(IN="$WORK/latlon" best "$TOOL" -j 1 --precision 12 "$WORK/mars.map")
many12=$(IN="$WORK/latlon" best "$TOOL" -j "$CORES" --precision 12 "$WORK/mars.map")
proj12=$(IN="$WORK/lonlat" best proj -f %.12g $PROJ_ARGS)

ratio() { echo "$1 $2" | awk '{ printf "%.3f", $1 / $2 }'; }
echo "$N points, $CORES cores, best of three wall times in seconds"
printf "%-44s %8s %8s\n" run seconds ratio
printf "%-44s %8s %8s\n" "read-and-write floor (shortest text)" "$floor" 1
printf "%-44s %8s %8s\n" "varnproj -j 1 (shortest), to the floor" "$one" "$(ratio "$one" "$floor")"
printf "%-44s %8s %8s\n" "varnproj -j $CORES (shortest), speed-up on -j 1" "$many" "$(ratio "$one" "$many")"
printf "%-44s %8s %8s\n" "proj -f %.12g" "$proj12" 1
printf "%-44s %8s %8s\n" "varnproj -j 1 --precision 12, to proj" "$one12" "$(ratio "$one12" "$proj12")"
printf "%-44s %8s %8s\n" "varnproj -j $CORES --precision 12, to proj" "$many12" "$(ratio "$many12" "$proj12")"
