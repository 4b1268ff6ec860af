#!/usr/bin/env bash
# Runs the batch benchmarks on each path of the batch loops and prints, for
# each array size, the least time per point over the repetitions (others'
# work on a shared machine only adds time) of Forward and Inverse over that
# of the per-point virtual calls, of PROJ's proj_trans_generic on the same
# arrays, of the call floor (CallFloor.h) and of the memory floor (read two,
# write two doubles); then, on the planetocentric labels (the Earth's, and
# Mars positive west), Forward and Inverse over the per-point calls and over
# the planetocentric call floors.
#   bench/batch-ratios.sh [BUILD_DIR] [REPETITIONS] [PATHS]
# PATHS: VARN_SIMD values, default "best avx2 0" (best: the CPU's widest).
# CPU: the one core the benchmark is pinned to (taskset), by default the last
# core this script may run on; every figure is then a one-core figure.
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-3}
PATHS=${3:-best avx2 0}
CPU=${CPU:-$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',-' '\n\n' | tail -1)}
TMP=$(mktemp)
trap 'rm -f "$TMP"' EXIT
centric=""
echo "| points | path | Forward / SetGround | Forward / PROJ | Forward / call floor | Forward / memory floor | Inverse / SetCoordinate | Inverse / PROJ | Inverse / call floor | Inverse / memory floor |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for path in $PATHS; do
  simd=$path
  [ "$path" != best ] || simd=
  VARN_SIMD=$simd taskset -c "$CPU" "$BUILD/bin/batch_bench" --benchmark_repetitions="$REPS" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, -v path="$path" '
      /_least"?,/ {
        name = $1; gsub(/"/, "", name); sub(/_least$/, "", name)
        split(name, part, "/"); t[part[1], part[2], part[3]] = $3; sizes[part[2]] = 1
      }
      function r(a, n, ba, b, nb, bb) {
        return (t[a, n, ba] == "" || t[b, nb, bb] == "") ? "-" : sprintf("%.3f", t[a, n, ba] / t[b, nb, bb])
      }
      END {
        for (body = 1; body <= 2; ++body) {
          if (t["BatchForwardCentric", 1000000, body] == "") continue
          printf "centric | %s | %s | %s | %s | %s | %s |\n", path, body == 1 ? "Earth" : "Mars, positive west",
            r("BatchForwardCentric", 1000000, body, "PerPointForwardCentric", 1000000, body),
            r("BatchForwardCentric", 1000000, body, "CallFloorForwardCentric", 1000000, 2),
            r("BatchInverseCentric", 1000000, body, "PerPointInverseCentric", 1000000, body),
            r("BatchInverseCentric", 1000000, body, "CallFloorInverseCentric", 1000000, 2)
        }
        for (n in sizes) {
          if (t["BatchForward", n, 0] == "") continue
          printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", n, path,
            r("BatchForward", n, 0, "PerPointForward", n, 0),
            r("BatchForward", n, 0, "ProjForward", n, 0),
            r("BatchForward", n, 0, "CallFloorForward", n, 0),
            r("BatchForward", n, 0, "MemoryFloor", n, 0),
            r("BatchInverse", n, 0, "PerPointInverse", n, 0),
            r("BatchInverse", n, 0, "ProjInverse", n, 0),
            r("BatchInverse", n, 0, "CallFloorInverse", n, 0),
            r("BatchInverse", n, 0, "MemoryFloor", n, 0)
        }
      }' > "$TMP"
  grep -v '^centric' "$TMP" | sort -t'|' -k2,2n
  centric+=$(grep '^centric' "$TMP" | sed 's/^centric //')$'\n'
done
echo
echo "| path | planetocentric label, 1e6 points | Forward / SetGround | Forward / call floor | Inverse / SetCoordinate | Inverse / call floor |"
echo "|---|---|---|---|---|---|"
printf '%s' "$centric"
