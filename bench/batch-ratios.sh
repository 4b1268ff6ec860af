#!/usr/bin/env bash
# Runs the batch benchmarks on each path of the batch loops and prints, for
# each array size, the median time per point of Forward and Inverse over that
# of the per-point virtual calls and of PROJ's proj_trans_generic on the same
# arrays, and the memory floor (read two, write two doubles) over the batch;
# then Forward over SetGround on a planetocentric label.
#   bench/batch-ratios.sh [BUILD_DIR] [REPETITIONS] [PATHS]
# PATHS: VARN_SIMD values, default "best avx2 0" (best: the CPU's widest).
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-3}
PATHS=${3:-best avx2 0}
TMP=$(mktemp)
trap 'rm -f "$TMP"' EXIT
centric=""
echo "| points | path | Forward / SetGround | Forward / PROJ | Inverse / SetCoordinate | Inverse / PROJ | floor / Forward |"
echo "|---|---|---|---|---|---|---|"
for path in $PATHS; do
  simd=$path
  [ "$path" != best ] || simd=
  VARN_SIMD=$simd "$BUILD/bin/batch_bench" --benchmark_repetitions="$REPS" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, -v path="$path" '
      /_median"?,/ {
        name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
        split(name, part, "/"); t[part[1], part[2]] = $3; sizes[part[2]] = 1
      }
      function r(a, b) { return (t[a] == "" || t[b] == "") ? "-" : sprintf("%.3f", t[a] / t[b]) }
      END {
        if (t["BatchForwardCentric", "1000000"] != "")
          printf "centric %s %s\n", path, r("BatchForwardCentric" SUBSEP "1000000", "PerPointForwardCentric" SUBSEP "1000000")
        for (n in sizes) {
          if (t["BatchForward", n] == "") continue
          printf "| %s | %s | %s | %s | %s | %s | %s |\n", n, path,
            r("BatchForward" SUBSEP n, "PerPointForward" SUBSEP n),
            r("BatchForward" SUBSEP n, "ProjForward" SUBSEP n),
            r("BatchInverse" SUBSEP n, "PerPointInverse" SUBSEP n),
            r("BatchInverse" SUBSEP n, "ProjInverse" SUBSEP n),
            r("MemoryFloor" SUBSEP n, "BatchForward" SUBSEP n)
        }
      }' > "$TMP"
  grep -v '^centric' "$TMP" | sort -t'|' -k2,2n
  centric+=$(grep '^centric' "$TMP" | awk '{printf "| %s | %s |\n", $2, $3}')$'\n'
done
echo
echo "| path | planetocentric label, 1e6 points: Forward / SetGround |"
echo "|---|---|"
printf '%s' "$centric"
