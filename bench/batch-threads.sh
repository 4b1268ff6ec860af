#!/usr/bin/env bash
# Batch calls over the host's thread pool against the machine's ceiling:
# for each point count, direction and N, the pool's best items/s over the
# best items/s of N single-thread copies run side by side (best of the
# repetitions, each side measured in the same run).
#   bench/batch-threads.sh [BUILD_DIR] [REPETITIONS] [CPUS]
# CPUS: a taskset list (default 0-6: seven cores).
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-5}
CPUS=${3:-0-6}
echo "| points | direction | N | pool / ceiling | pool / one thread |"
echo "|---|---|---|---|---|"
taskset -c "$CPUS" "$BUILD/bin/batch_threads_bench" --benchmark_repetitions="$REPS" \
  --benchmark_format=csv 2>/dev/null |
  awk -F, '
    /^"?(Pool|Ceiling)\// {
      name = $1; gsub(/"/, "", name)
      if (name ~ /_(mean|median|stddev|cv)$/) next
      split(name, p, "/"); key = p[2] "/" p[4] "/" p[3]
      rate = $7 + 0
      if (!((p[1], key) in best) || rate > best[p[1], key]) best[p[1], key] = rate
      if (p[1] == "Pool") keys[key] = 1
    }
    END {
      for (key in keys) {
        split(key, k, "/")
        one = best["Pool", k[1] "/" k[2] "/1"]
        printf "| %s | %s | %s | %.2f | %.2f |\n", k[1], k[2] == 0 ? "forward, Earth" : "inverse, Mars",
          k[3], best["Pool", key] / best["Ceiling", key], best["Pool", key] / one
      }
    }' | sort -t'|' -k2,2n -k3,3 -k4,4n
