#!/usr/bin/env bash
# Runs the per-point benchmarks and prints, for each case, the median time per
# point of this project's SetGround and SetCoordinate over that of PROJ's
# forward and inverse on the same points.
#   bench/ratios.sh [BUILD_DIR] [REPETITIONS]
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-5}
"$BUILD/bin/projection_bench" --benchmark_filter='^(SetGround|SetCoordinate|ProjForward|ProjInverse)/' \
  --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null |
  awk -F, '
    /_median"?,/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      split(name, part, "/"); t[part[1], part[2]] = $3; cases[part[2]] = 1
    }
    END {
      printf "| case | SetGround / PROJ forward | SetCoordinate / PROJ inverse |\n|---|---|---|\n"
      for (c in cases) {
        if (t["ProjForward", c] == "") { printf "| %s | (no PROJ) | (no PROJ) |\n", c; continue }
        printf "| %s | %.2f | %.2f |\n", c, t["SetGround", c] / t["ProjForward", c], t["SetCoordinate", c] / t["ProjInverse", c]
      }
    }' | { read -r head; read -r rule; echo "$head"; echo "$rule"; sort; }
