#!/usr/bin/env bash
# varnproj on one and on CORES threads against the read-and-write floor
# (read_write_floor on the same input), against PROJ's proj filter, and
# against CORES single-thread copies side by side on CORES parts of the input
# (the machine's own ceiling), forward and inverse, at 12 digits and at
# shortest text; fastest and slowest of five wall times, peak memory. Not run
# in CI.
#   bench/tool-floor.sh [BUILD_DIR] [POINTS] [CORES]
set -euo pipefail
BUILD=${1:-build}
N=${2:-2000000}
CORES=${3:-7}
TOOL="$BUILD/bin/varnproj"
FLOOR="$BUILD/bin/read_write_floor"
command -v proj >/dev/null || { echo "proj (Debian proj-bin) is not installed" >&2; exit 1; }
[ -x "$FLOOR" ] || { echo "build the benchmarks first (read_write_floor)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/mars-points.sh"
"$TOOL" --precision 17 "$WORK/mars.map" < "$WORK/latlon" > "$WORK/xy"
split -n "l/$CORES" -d "$WORK/latlon" "$WORK/part-f."
split -n "l/$CORES" -d "$WORK/xy" "$WORK/part-i."

now() { date +%s.%N; }
# range NAME INPUT COMMAND...: fastest and slowest of five, peak resident KB
range() {
  local name=$1 in=$2 times=() peak=0
  shift 2
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" < "$in" > /dev/null
    read -r t kb < "$WORK/time"
    times+=("$t")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  printf "%-34s %6s %6s %8s\n" "$name" "$(printf "%s\n" "${times[@]}" | sort -n | head -1)" \
    "$(printf "%s\n" "${times[@]}" | sort -n | tail -1)" "$peak"
}
# copies NAME PREFIX COMMAND...: CORES copies side by side, one part each
copies() {
  local name=$1 prefix=$2 times=()
  shift 2
  for _ in 1 2 3 4 5; do
    local t0
    t0=$(now)
    for part in "$prefix".*; do "$@" < "$part" > /dev/null & done
    wait
    times+=("$(echo "$(now) $t0" | awk '{ printf "%.2f", $1 - $2 }')")
  done
  printf "%-34s %6s %6s %8s\n" "$name" "$(printf "%s\n" "${times[@]}" | sort -n | head -1)" \
    "$(printf "%s\n" "${times[@]}" | sort -n | tail -1)" -
}
echo "$N points, wall seconds (fastest, slowest of five), peak KB"
range "floor (forward input)" "$WORK/latlon" "$FLOOR"
range "floor (inverse input)" "$WORK/xy" "$FLOOR"
for dir in f i; do
  in=$WORK/latlon
  flag=
  [ $dir = i ] && { in=$WORK/xy; flag=-I; }
  for digits in shortest 12; do
    p=
    [ $digits = 12 ] && p="--precision 12"
    # shellcheck disable=SC2086
    range "$dir $digits -j 1" "$in" "$TOOL" -j 1 $flag $p "$WORK/mars.map"
    # shellcheck disable=SC2086
    range "$dir $digits -j $CORES" "$in" "$TOOL" -j "$CORES" $flag $p "$WORK/mars.map"
    # shellcheck disable=SC2086
    copies "$dir $digits $CORES copies of -j 1" "$WORK/part-$dir" "$TOOL" -j 1 $flag $p "$WORK/mars.map"
  done
  if [ $dir = f ]; then
    # shellcheck disable=SC2086
    range "proj -f %.12g" "$WORK/lonlat" proj -f %.12g $PROJ_ARGS
  else
    # shellcheck disable=SC2086
    range "proj -I -f %.12g" "$WORK/xy" proj -I -f %.12g $PROJ_ARGS
  fi
done
