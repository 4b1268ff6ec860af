#!/usr/bin/env bash
# Runs the batch benchmarks on each path of the batch loops and prints, for
# each array size, the median time per point of Forward and Inverse over that
# of the per-point virtual calls and of PROJ's proj_trans_generic on the same
# arrays, and the memory floor (read two, write two doubles) over the batch.
#   bench/batch-ratios.sh [BUILD_DIR] [REPETITIONS] [PATHS]
# PATHS: VARN_SIMD values, default "best avx2 0" (best: the CPU's widest).
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-3}
PATHS=${3:-best avx2 0}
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
        for (n in sizes) {
          printf "| %s | %s | %s | %s | %s | %s | %s |\n", n, path,
            r("BatchForward" SUBSEP n, "PerPointForward" SUBSEP n),
            r("BatchForward" SUBSEP n, "ProjForward" SUBSEP n),
            r("BatchInverse" SUBSEP n, "PerPointInverse" SUBSEP n),
            r("BatchInverse" SUBSEP n, "ProjInverse" SUBSEP n),
            r("MemoryFloor" SUBSEP n, "BatchForward" SUBSEP n)
        }
      }' | sort -t'|' -k2,2n
done
